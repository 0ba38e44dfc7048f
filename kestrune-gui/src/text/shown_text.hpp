#pragma once
#include <string>
#include <string_view>

namespace kestrune_gui {

// Text from outside (the edge's lines and replies, the update endpoint's
// version) made fit to draw: ill-formed UTF-8 repaired, and each control
// character (U+0000-U+001F, U+007F, U+0080-U+009F) shown as U+FFFD, so that
// none can move, hide or end what the window draws.
std::string shown_text(std::string_view text);

// Whether shown_text would give the text back unchanged.
bool shown_as_is(std::string_view text);

// Repairs `text` as repair_utf8 does and gives what shown_text gives of it
// where that differs; empty where the repaired text is fit to draw as it is.
// One pass over text that is plain ASCII without control characters.
std::string repair_for_drawing(std::string& text);

}  // namespace kestrune_gui
