#pragma once

namespace kestrune_gui {

inline constexpr int exit_status_ok = 0;
inline constexpr int exit_status_startup_failed = 101;

// Brings the process up in its fixed order, runs the window until it is
// closed, and returns the process's exit status.
int run_app();

}  // namespace kestrune_gui
