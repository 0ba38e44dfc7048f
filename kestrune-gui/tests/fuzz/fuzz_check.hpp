#pragma once
// What the fuzz targets share: a broken property stops the run with its name,
// so that libFuzzer keeps the input; and Unicode read by its own definition,
// apart from the code under test.
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace kestrune_fuzz {

inline void check(bool holds, const char* property) {
    if (holds) return;
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
}

// Calls `each` with every code point of `text`; false on the first ill-formed
// sequence: a lead byte and its continuation bytes must give a code point in
// its shortest form, not a surrogate, and at most U+10FFFF.
template <typename Each>
bool for_each_code_point(std::string_view text, Each each) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t c = 0;
        if (lead < 0x80)
            length = 1, c = lead;
        else if ((lead & 0xE0) == 0xC0)
            length = 2, c = lead & 0x1F;
        else if ((lead & 0xF0) == 0xE0)
            length = 3, c = lead & 0x0F;
        else if ((lead & 0xF8) == 0xF0)
            length = 4, c = lead & 0x07;
        else
            return false;
        if (i + length > text.size()) return false;
        for (std::size_t j = 1; j < length; ++j) {
            const auto next = static_cast<unsigned char>(text[i + j]);
            if ((next & 0xC0) != 0x80) return false;
            c = c << 6 | (next & 0x3F);
        }
        constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < least[length] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return false;
        each(c);
        i += length;
    }
    return true;
}

inline bool valid_utf8(std::string_view text) {
    return for_each_code_point(text, [](char32_t) {});
}

// Valid UTF-8 without a control character (C0, DEL, C1).
inline bool drawable(std::string_view text) {
    bool control = false;
    const bool valid =
        for_each_code_point(text, [&](char32_t c) { control = control || c < 0x20 || (c >= 0x7F && c <= 0x9F); });
    return valid && !control;
}

}  // namespace kestrune_fuzz
