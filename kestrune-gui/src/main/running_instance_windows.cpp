#include <windows.h>

#include <string>
#include <vector>

#include "main/running_instance.hpp"
#include "platform/windows_text.hpp"

namespace kestrune_gui {

namespace {

struct Search {
    std::wstring title{};
    DWORD own_pid = GetCurrentProcessId();
    std::wstring folder{};  // this process's working directory, with a backslash at its end
    std::vector<HWND> found{};
    HWND from_here = nullptr;  // one whose program is in that folder
};

std::wstring working_folder() {
    std::wstring folder(MAX_PATH, L'\0');
    const DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
    folder.resize(n < folder.size() ? n : 0);
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    return folder;
}

// Whether the process's program lies in `folder` itself.
bool program_in(DWORD pid, const std::wstring& folder) {
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return false;
    std::wstring path(32768, L'\0');
    DWORD n = static_cast<DWORD>(path.size());
    const bool ok = QueryFullProcessImageNameW(process, 0, path.data(), &n) != 0;
    CloseHandle(process);
    if (!ok) return false;
    path.resize(n);
    const auto slash = path.rfind(L'\\');
    return slash != std::wstring::npos &&
           CompareStringOrdinal(path.c_str(), static_cast<int>(slash + 1), folder.c_str(),
                                static_cast<int>(folder.size()), TRUE) == CSTR_EQUAL;
}

BOOL CALLBACK look_at(HWND window, LPARAM context) {
    auto& search = *reinterpret_cast<Search*>(context);
    wchar_t title[128] = {}, kind[32] = {};
    GetWindowTextW(window, title, 128);
    GetClassNameW(window, kind, 32);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    // GLFW's window class: the message box of a second start has the title too.
    if (search.title != title || std::wstring(kind) != L"GLFW30" || pid == search.own_pid) return TRUE;
    search.found.push_back(window);
    if (!search.from_here && program_in(pid, search.folder)) search.from_here = window;
    return TRUE;
}

}  // namespace

bool show_running_instance(std::string_view title) {
    Search search{.title = platform::to_utf16(title, false), .folder = working_folder()};
    EnumWindows(look_at, reinterpret_cast<LPARAM>(&search));
    // The window of the Kestrune in this folder; when none's program is here
    // (a shortcut's "Start in"), the one Kestrune window there is.
    HWND window = search.from_here ? search.from_here : (search.found.size() == 1 ? search.found[0] : nullptr);
    if (!window) return false;
    if (IsIconic(window))
        ShowWindow(window, SW_RESTORE);
    else if (!IsWindowVisible(window))
        ShowWindow(window, SW_SHOW);
    // Raised as well: under Wine, SetForegroundWindow from this process leaves
    // it beneath the others.
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // A program the user has just started may give the foreground away.
    SetForegroundWindow(window);
    return true;
}

}  // namespace kestrune_gui
