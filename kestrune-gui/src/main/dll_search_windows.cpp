/*
 * Limits the process's default DLL search to System32 with one call, and turns a failure into a
 * readable message.
 */
#include <windows.h>

#include "main/dll_search.hpp"
#include "platform/windows_text.hpp"

namespace kestrune_gui {

std::optional<std::string> restrict_dll_search() {
    if (SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)) return std::nullopt;
    return "cannot restrict the DLL search to the system directory: " + platform::system_message(GetLastError());
}

}  // namespace kestrune_gui
