#include "platform/windows_paths.hpp"

namespace kestrune_gui::platform {

std::wstring program_folder() {
    // GetModuleFileNameW truncates silently; a full buffer means "grow".
    std::wstring path = system_path([](wchar_t* buffer, DWORD size) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer, size);
        return n == size ? size : n;
    });
    const auto separator = path.find_last_of(L"\\/");
    if (separator == std::wstring::npos) return {};
    // A drive's root keeps its separator: "C:" alone names that drive's current folder.
    return path.substr(0, separator == 2 && path[1] == L':' ? separator + 1 : separator);
}

}  // namespace kestrune_gui::platform
