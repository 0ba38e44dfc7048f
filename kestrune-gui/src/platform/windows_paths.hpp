#pragma once
// Paths the Windows API writes into a caller's buffer.
#include <windows.h>

#include <string>

namespace kestrune_gui::platform {

// A path that the system fills into a buffer, grown until it fits. `fill`
// takes the buffer and its size and returns the path's length, 0 on failure,
// or at least the size when the buffer is too small.
template <typename Fill>
std::wstring system_path(Fill fill) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = fill(path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// The folder that holds the running program; empty when unknown.
std::wstring program_folder();

}  // namespace kestrune_gui::platform
