#pragma once
#include <string>
#include <string_view>

namespace kestrune_gui::worker_thread {

// Replaces each ill-formed sequence in `text` with U+FFFD, one per maximal
// invalid subpart (as the Unicode standard recommends); valid text is left
// untouched. Returns whether anything was replaced.
bool repair_utf8(std::string& text);

// Whether `text` is well-formed UTF-8 (no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view text);

}  // namespace kestrune_gui::worker_thread
