#pragma once
#include <string>

namespace kestrune_gui::worker_thread {

// Replaces each ill-formed sequence in `text` with U+FFFD, one per maximal
// invalid subpart (as the Unicode standard recommends); valid text is left
// untouched. Returns whether anything was replaced.
bool repair_utf8(std::string& text);

}  // namespace kestrune_gui::worker_thread
