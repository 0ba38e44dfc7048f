#pragma once
// UTF-8 as the program meets it in outside text: repaired, cut between
// characters, and the character shown in place of what cannot be shown.
#include <cstddef>
#include <string>
#include <string_view>

namespace kestrune_gui {

// U+FFFD REPLACEMENT CHARACTER, in UTF-8.
inline constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// Replaces each ill-formed sequence in `text` with U+FFFD, one per maximal
// invalid subpart (as the Unicode standard recommends); valid text is left
// untouched. Returns whether anything was replaced.
bool repair_utf8(std::string& text);

// The length of `text` without the sequence its last bytes start and do not
// finish: a cut there never splits a character in two.
std::size_t utf8_whole_prefix(std::string_view text);

}  // namespace kestrune_gui
