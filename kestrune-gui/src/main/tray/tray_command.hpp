#pragma once
#include "main/tray/tray_view.hpp"

namespace kestrune_gui {

struct KestruneGui;

// What is left for the runner once a menu entry has been applied to the state.
enum class TrayOutcome { None, ShowWindow, Quit };

// Start and Stop do what the window's buttons do, under the same rule: a
// stale menu's Start while the edge is no longer stopped does nothing.
TrayOutcome apply_tray_command(KestruneGui& gui, TrayCommand command);

}  // namespace kestrune_gui
