#include <windows.h>

#include <string>

#include "log/log_file.hpp"
#include "log/write_all.hpp"
#include "platform/windows_text.hpp"

namespace kestrune_gui::log {

namespace {

HANDLE handle(std::intptr_t native) { return reinterpret_cast<HANDLE>(native); }

// The system's text for an error code, in UTF-8, with the code appended; a
// file that another process writes gets the program's own words.
std::string error_text(DWORD code) {
    const std::string text =
        code == ERROR_SHARING_VIOLATION ? std::string(LogFile::in_use_text) : platform::system_message(code);
    return text + " (os error " + std::to_string(code) + ")";
}

}  // namespace

std::variant<LogFile, std::string> LogFile::create(const std::string& path) {
    const std::wstring wide = platform::to_utf16(path, true);
    if (wide.empty()) return error_text(ERROR_INVALID_NAME);
    // Others may read the file while it is open, but not write it: a second
    // instance fails here before anything is truncated. The handle is not
    // inherited by child processes (no security attributes).
    const HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return error_text(GetLastError());
    return LogFile(reinterpret_cast<std::intptr_t>(h));
}

void LogFile::NativeTraits::close(std::intptr_t native) { CloseHandle(handle(native)); }

bool LogFile::write(std::string_view bytes) { return write_all(file_.get(), bytes); }

}  // namespace kestrune_gui::log
