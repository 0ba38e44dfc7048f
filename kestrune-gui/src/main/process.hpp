#pragma once

namespace kestrune_gui {

// Process-wide set-up before anything else runs. On POSIX: standard streams
// that are missing are pointed at the null device (so that no file opened later
// takes their place), and a closed pipe on a standard stream is a write error
// instead of a fatal signal.
void prepare_process();

// Ends the process at once without running destructors: used when the worker
// has not finished within its time and may still be using shared state.
[[noreturn]] void end_process_now(int status);

}  // namespace kestrune_gui
