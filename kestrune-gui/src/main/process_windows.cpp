#include <windows.h>

#include "main/process.hpp"

namespace kestrune_gui {

// Nothing to prepare on Windows: the program is a GUI program with no console
// of its own, a missing standard handle is simply absent (no later handle takes
// its place), a closed pipe is a write error, and the console sink writes to
// consoles through their Unicode interface, so no code page is changed.
void prepare_process() {}

// No destructors, no atexit handlers, no DLL detach code: another thread may
// still hold the C runtime's or the logger's locks. Closing the process's
// handles also closes any kill-on-close job the worker holds.
void end_process_now(int status) {
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    ExitProcess(static_cast<UINT>(status));
}

}  // namespace kestrune_gui
