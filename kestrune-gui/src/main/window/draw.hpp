#pragma once

namespace kestrune_gui {

struct KestruneGui;
struct Frame;

// Draws the window from its state with ImGui, between NewFrame and Render:
// the bottom panel, the side panel with Start or Stop, the output pane.
// A click changes the state at once.
void draw_window(KestruneGui& gui, Frame& frame);

}  // namespace kestrune_gui
