#include "text/utf8.hpp"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace kestrune_gui {

namespace {

// The length of the well-formed sequence at text[i], or 0 with `bad` set to
// the length of the invalid subpart to replace.
std::size_t sequence_length(std::string_view text, std::size_t i, std::size_t& bad) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) return 1;
    std::size_t need = 0;
    unsigned char low = 0x80, high = 0xBF;  // range of the first continuation byte
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
    } else if (c == 0xE0) {
        need = 2, low = 0xA0;
    } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
        need = 2;
    } else if (c == 0xED) {
        need = 2, high = 0x9F;  // no surrogates
    } else if (c == 0xF0) {
        need = 3, low = 0x90;
    } else if (c >= 0xF1 && c <= 0xF3) {
        need = 3;
    } else if (c == 0xF4) {
        need = 3, high = 0x8F;  // nothing above U+10FFFF
    } else {
        bad = 1;
        return 0;
    }
    for (std::size_t j = 1; j <= need; ++j) {
        if (i + j >= text.size()) {
            bad = j;
            return 0;
        }
        const auto d = static_cast<unsigned char>(text[i + j]);
        if (d < (j == 1 ? low : 0x80) || d > (j == 1 ? high : 0xBF)) {
            bad = j;
            return 0;
        }
    }
    return need + 1;
}

// The first index at or after i that is not in a run of ASCII. The edge's
// output is almost all ASCII, so it is skipped eight bytes at a time.
std::size_t skip_ascii(std::string_view text, std::size_t i) {
    constexpr std::uint64_t high_bits = 0x8080808080808080u;
    while (i + 8 <= text.size()) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        if (word & high_bits) break;
        i += 8;
    }
    while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
    return i;
}

}  // namespace

bool repair_utf8(std::string& text) {
    std::size_t i = 0, bad = 0;
    while (i < text.size()) {
        i = skip_ascii(text, i);
        if (i == text.size()) break;
        const std::size_t n = sequence_length(text, i, bad);
        if (n == 0) break;
        i += n;
    }
    if (i == text.size()) return false;

    std::string out(text, 0, i);
    out.reserve(text.size() + 8);
    while (i < text.size()) {
        const std::size_t n = sequence_length(text, i, bad);
        if (n > 0) {
            out.append(text, i, n);
            i += n;
        } else {
            out += replacement_character;
            i += bad;
        }
    }
    text = std::move(out);
    return true;
}

std::size_t utf8_whole_prefix(std::string_view text) {
    const std::size_t end = text.size();
    for (std::size_t i = end; i > 0 && end - i < 4; --i) {
        const auto c = static_cast<unsigned char>(text[i - 1]);
        if ((c & 0xC0) == 0x80) continue;  // continuation byte: look further back
        const std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return end - (i - 1) < need ? i - 1 : end;
    }
    return end;
}

}  // namespace kestrune_gui
