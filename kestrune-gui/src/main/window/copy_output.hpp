#pragma once
#include <deque>
#include <string>

namespace kestrune_gui {

// How long the side panel shows "copied" after a click on "Copy output".
inline constexpr double copied_notice_seconds = 1.5;

// The output pane's lines as one text for the clipboard: oldest first, an LF
// between two lines. A NUL byte, which would end the clipboard's text there,
// becomes U+FFFD, as the pane shows it.
std::string output_text(const std::deque<std::string>& lines);

}  // namespace kestrune_gui
