#pragma once

namespace kestrune_gui {

// A push button as wide as the panel; true on the frame of a primary click.
// A button reports its click while it is being laid out, so the click has
// already changed what the panel shows: on that frame the button is not drawn.
bool panel_button(const char* label);

}  // namespace kestrune_gui
