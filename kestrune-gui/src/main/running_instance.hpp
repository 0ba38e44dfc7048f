#pragma once
#include <string_view>

namespace kestrune_gui {

// Brings the window titled `title` of the Kestrune that runs in this working
// directory to the front (restored when it was minimised or hidden), for a
// second start there, which then ends. False when no such window is found.
bool show_running_instance(std::string_view title);

}  // namespace kestrune_gui
