#pragma once

namespace kestrune_gui {

// A rectangle on the screen, in the window system's screen coordinates.
struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const ScreenRect&) const = default;
};

// The frame the window system draws around a window's client area.
struct FrameExtents {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// The window's first client area: `placed` (where the system put it, at its
// start size) shrunk until it fits, with its frame, into the monitor's work
// area (the screen less its task bars), and moved only as far as it must to
// lie inside it.
ScreenRect fit_to_work_area(ScreenRect placed, FrameExtents frame, ScreenRect work_area);

}  // namespace kestrune_gui
