#include <windows.h>

#include <memory>
#include <string>
#include <type_traits>

#include "main/working_directory.hpp"
#include "platform/windows_text.hpp"

namespace kestrune_gui {

namespace {

struct HandleCloser {
    void operator()(HANDLE h) const { CloseHandle(h); }
};
using Handle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

// A folder's identity: its volume and file index, whatever the spelling of
// its path (case, short names, a trailing separator, a link to it).
struct FolderId {
    DWORD volume = 0;
    DWORD index_high = 0;
    DWORD index_low = 0;
    bool operator==(const FolderId&) const = default;
};

std::optional<FolderId> folder_id(const std::wstring& path) {
    Handle folder(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (folder.get() == INVALID_HANDLE_VALUE) {
        (void)folder.release();
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(folder.get(), &info)) return std::nullopt;
    return FolderId{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

// A path that the system fills into a buffer, grown until it fits.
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

std::wstring current_directory() {
    return system_path([](wchar_t* buffer, DWORD size) { return GetCurrentDirectoryW(size, buffer); });
}

std::wstring system_directory() {
    return system_path([](wchar_t* buffer, DWORD size) { return GetSystemDirectoryW(buffer, size); });
}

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

}  // namespace

std::optional<std::string> settle_working_directory() {
    const std::wstring here = current_directory();
    const std::wstring system = system_directory();
    if (here.empty() || system.empty()) return std::nullopt;
    const auto here_id = folder_id(here);
    if (!here_id || here_id != folder_id(system)) return std::nullopt;

    const std::wstring folder = program_folder();
    const std::string started_in = "started in the system directory " + platform::to_utf8(here);
    if (folder.empty()) return started_in + ", and the program's own folder is unknown: working there";
    if (!SetCurrentDirectoryW(folder.c_str()))
        return started_in + ", and the program's folder " + platform::to_utf8(folder) + " cannot be entered (" +
               platform::system_message(GetLastError()) + "): working there";
    return started_in + ": working in the program's folder " + platform::to_utf8(folder) + " instead";
}

}  // namespace kestrune_gui
