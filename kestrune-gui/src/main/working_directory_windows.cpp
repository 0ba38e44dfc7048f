/*
 * Moves the process out of the Windows system directory when it was started there. The current and
 * system directories are compared by file identity, and only a match leads to a change into the
 * program's own folder. When a path or an identity cannot be read, the working directory stays as
 * it is and nothing is reported.
 */
#include <windows.h>

#include <memory>
#include <string>
#include <type_traits>

#include "main/working_directory.hpp"
#include "platform/windows_paths.hpp"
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
    // Access 0 is enough to query attributes, and CreateFileW opens a directory only with
    // FILE_FLAG_BACKUP_SEMANTICS.
    Handle folder(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    // INVALID_HANDLE_VALUE is not null, so the unique_ptr would pass it to CloseHandle; releasing
    // it first prevents that.
    if (folder.get() == INVALID_HANDLE_VALUE) {
        (void)folder.release();
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(folder.get(), &info)) return std::nullopt;
    return FolderId{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

std::wstring current_directory() {
    // GetCurrentDirectoryW takes the size before the buffer, GetSystemDirectoryW the other way
    // round; the lambdas give system_path one order.
    return platform::system_path([](wchar_t* buffer, DWORD size) { return GetCurrentDirectoryW(size, buffer); });
}

std::wstring system_directory() {
    return platform::system_path([](wchar_t* buffer, DWORD size) { return GetSystemDirectoryW(buffer, size); });
}

}  // namespace

std::optional<std::string> settle_working_directory() {
    const std::wstring here = current_directory();
    const std::wstring system = system_directory();
    if (here.empty() || system.empty()) return std::nullopt;
    const auto here_id = folder_id(here);
    // An unreadable system directory gives an empty optional, which never equals the filled
    // here_id, so the directory stays.
    if (!here_id || here_id != folder_id(system)) return std::nullopt;

    const std::wstring folder = platform::program_folder();
    // Built before the change of directory, since all three outcomes below start with it.
    const std::string started_in = "started in the system directory " + platform::to_utf8(here);
    if (folder.empty()) return started_in + ", and the program's own folder is unknown: working there";
    if (!SetCurrentDirectoryW(folder.c_str()))
        return started_in + ", and the program's folder " + platform::to_utf8(folder) + " cannot be entered (" +
               platform::system_message(GetLastError()) + "): working there";
    return started_in + ": working in the program's folder " + platform::to_utf8(folder) + " instead";
}

}  // namespace kestrune_gui
