#pragma once

namespace kestrune_gui {

struct KestruneGui;
struct Frame;

// The frame's key presses, in their order, before the side panel's buttons
// are laid out: a press of Start or Stop shows its status in this same frame,
// as a click does.
void take_key_presses(KestruneGui& gui, Frame& frame, double now);

// A ring around the last item drawn (a button that has the focus).
void draw_focus_ring(float pixels_per_point);

}  // namespace kestrune_gui
