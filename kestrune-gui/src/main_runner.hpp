#pragma once
#include <optional>
#include <string>

namespace kestrune_gui {

struct KestruneGui;

// Opens the window titled with gui.name(), runs the frame loop on this thread
// until the window is closed, calls gui.on_exit() and releases the window.
// Returns the reason when the window or its drawing context cannot be created
// (on_exit is not called then).
std::optional<std::string> run_native(KestruneGui& gui);

}  // namespace kestrune_gui
