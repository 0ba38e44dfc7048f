/*
 * Makes text fit to draw: repair_utf8 runs first, then each control character left becomes the
 * replacement character. repair_for_drawing puts a quick ASCII scan in front, so that ordinary
 * lines need neither step.
 */
#include "text/shown_text.hpp"

#include <cstdint>
#include <cstring>

#include "text/utf8.hpp"

namespace kestrune_gui {

namespace {

bool is_c0_or_delete(unsigned char c) { return c < 0x20 || c == 0x7f; }
// U+0080-U+009F are C2 80 to C2 9F.
bool is_c1_at(std::string_view text, std::size_t i) {
    // In valid UTF-8 the byte C2 only ever starts a two-byte character, so a match cannot begin in
    // the middle of another one.
    return static_cast<unsigned char>(text[i]) == 0xC2 && i + 1 < text.size() &&
           static_cast<unsigned char>(text[i + 1]) >= 0x80 && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
}

bool has_control(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        if (is_c0_or_delete(static_cast<unsigned char>(text[i])) || is_c1_at(text, i)) return true;
    return false;
}

// Whether the text is printable ASCII only (U+0020-U+007E), eight bytes at a time.
bool printable_ascii(std::string_view text) {
    constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        // A byte under 0x20 wraps and sets its top bit: 0x1f - 0x20 gives 0xff, while 0x20 gives
        // 0. The borrow may also flag the next byte up, but only when a lower byte was truly a
        // control, so the answer for the whole word holds.
        const std::uint64_t below_space = (word - 0x20 * ones) & ~word & highs;
        const std::uint64_t del = word ^ (0x7f * ones);
        const std::uint64_t is_del = (del - ones) & ~del & highs;
        if ((word & highs) | below_space | is_del) return false;
    }
    for (; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c >= 0x7f) return false;
    }
    return true;
}

}  // namespace

std::string repair_for_drawing(std::string& text) {
    if (printable_ascii(text)) return {};
    repair_utf8(text);
    // `text` itself keeps its control characters; only the returned copy has them replaced.
    return has_control(text) ? shown_text(text) : std::string();
}

std::string shown_text(std::string_view text) {
    std::string repaired(text);
    repair_utf8(repaired);
    if (!has_control(repaired)) return repaired;
    std::string shown;
    shown.reserve(repaired.size() + 8);
    for (std::size_t i = 0; i < repaired.size(); ++i) {
        if (is_c0_or_delete(static_cast<unsigned char>(repaired[i]))) {
            shown += replacement_character;
        } else if (is_c1_at(repaired, i)) {
            shown += replacement_character;
            // Skips the second byte: C2 85 becomes one U+FFFD, with no stray 85 behind it.
            ++i;
        } else {
            shown += repaired[i];
        }
    }
    return shown;
}

bool shown_as_is(std::string_view text) { return !has_control(text) && is_valid_utf8(text); }

}  // namespace kestrune_gui
