#pragma once
#include <optional>
#include <string>

namespace kestrune_gui {

// Before anything loads a DLL by name: on Windows only the system directory
// (System32) is searched from then on, never the program's own folder, the
// working directory or PATH, where someone other than an administrator may
// have put a DLL of that name. The imports that are not Known DLLs are
// delay-loaded, so they are loaded by name after this too. Returns why it
// failed; nothing on success and on POSIX, whose loader never looks beside
// the program.
std::optional<std::string> restrict_dll_search();

}  // namespace kestrune_gui
