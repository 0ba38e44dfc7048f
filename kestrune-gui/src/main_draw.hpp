#pragma once

namespace kestrune_gui {

struct KestruneGui;

// Draws the window from its state with ImGui; a click changes the state at once.
void draw_window(KestruneGui& gui);

}  // namespace kestrune_gui
