#pragma once
// The characters the window's font atlas holds from the start, the same on
// every platform; other characters are added when shown.
#include <imgui.h>

namespace kestrune_gui::font_ranges {

// The window's own emoji: the cross mark and the loudspeaker.
inline constexpr char32_t cross_mark = 0x274C, loudspeaker = 0x1F4E2;

inline constexpr ImWchar text[] = {
    0x0020,      0x017F,      // Latin, Latin-1, Latin Extended-A
    0x0370,      0x03FF,      // Greek
    0x0400,      0x04FF,      // Cyrillic
    0x2000,      0x206F,      // general punctuation
    cross_mark,  cross_mark,  // the emoji, when the text font has them
    0xFFFD,      0xFFFD,      // replacement character
    loudspeaker, loudspeaker, 0,
};
// The emoji the text font lacks, from one font when it has both.
inline constexpr ImWchar both_emoji[] = {cross_mark, cross_mark, loudspeaker, loudspeaker, 0};
inline constexpr ImWchar cross_mark_only[] = {cross_mark, cross_mark, 0};
inline constexpr ImWchar loudspeaker_only[] = {loudspeaker, loudspeaker, 0};

}  // namespace kestrune_gui::font_ranges
