#pragma once

namespace kestrune_gui {

// A request to end the program by signal (SIGTERM, SIGINT, SIGHUP on POSIX)
// closes the window the way its close button does, so that the edge is
// stopped and the log is complete. A signal that whoever started the program
// has set to be ignored stays ignored (nohup, background jobs). Windows sends
// such a program no signals; there the functions do nothing.
void catch_close_signals();

// Whether such a signal has arrived; the frame loop looks each frame.
bool close_signal_received();

}  // namespace kestrune_gui
