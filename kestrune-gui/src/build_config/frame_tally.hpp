#pragma once
// Who hears of each frame the main window builds, and whether it was
// presented: nobody in the program; a test program may count them.
#include <functional>

namespace kestrune_gui {

// Called after each frame built; `presented`: it was rendered and swapped.
using FrameTally = std::function<void(bool presented)>;

// The main window's tally in this build: none in the program.
FrameTally main_window_frame_tally();

}  // namespace kestrune_gui
