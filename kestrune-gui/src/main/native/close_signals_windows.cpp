#include "main/native/close_signals.hpp"

namespace kestrune_gui {

// The end of the user's session reaches the window instead (session_end_windows.cpp).
void catch_close_signals() {}

bool close_signal_received() { return false; }

}  // namespace kestrune_gui
