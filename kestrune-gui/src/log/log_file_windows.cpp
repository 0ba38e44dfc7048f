#include <windows.h>

#include <string>
#include <utility>

#include "log/log_file.hpp"

namespace kestrune_gui::log {

namespace {

constexpr std::intptr_t no_file = -1;

HANDLE handle(std::intptr_t native) { return reinterpret_cast<HANDLE>(native); }

std::wstring utf16(const std::string& utf8) {
    std::wstring out;
    if (utf8.empty()) return out;
    const int size = static_cast<int>(utf8.size());
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (n <= 0) return out;
    out.resize(static_cast<std::size_t>(n));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, out.data(), n);
    return out;
}

std::string utf8(const wchar_t* text, int length) {
    std::string out;
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return out;
    out.resize(static_cast<std::size_t>(n));
    WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), n, nullptr, nullptr);
    return out;
}

// The system's text for an error code, in UTF-8, with the code appended.
std::string error_text(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (n > 0 && buffer) {
        DWORD length = n;
        while (length > 0 && (buffer[length - 1] == L'\r' || buffer[length - 1] == L'\n' || buffer[length - 1] == L' '))
            --length;
        text = utf8(buffer, static_cast<int>(length));
    }
    if (buffer) LocalFree(buffer);
    if (text.empty()) text = "system error";
    return text + " (os error " + std::to_string(code) + ")";
}

}  // namespace

std::variant<LogFile, std::string> LogFile::create(const std::string& path) {
    const std::wstring wide = utf16(path);
    if (wide.empty()) return error_text(ERROR_INVALID_NAME);
    // Others may read (and write) the file while it is open; the handle is not
    // inherited by child processes (no security attributes).
    const HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return error_text(GetLastError());
    return LogFile(reinterpret_cast<std::intptr_t>(h));
}

LogFile::LogFile(LogFile&& o) noexcept : native_(std::exchange(o.native_, no_file)) {}
LogFile& LogFile::operator=(LogFile&& o) noexcept {
    if (this != &o) {
        if (native_ != no_file) CloseHandle(handle(native_));
        native_ = std::exchange(o.native_, no_file);
    }
    return *this;
}
LogFile::~LogFile() {
    if (native_ != no_file) CloseHandle(handle(native_));
}

bool LogFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD n = bytes.size() < 0x40000000 ? static_cast<DWORD>(bytes.size()) : 0x40000000;
        DWORD written = 0;
        if (!WriteFile(handle(native_), bytes.data(), n, &written, nullptr) || written == 0) return false;
        bytes.remove_prefix(written);
    }
    return true;
}

}  // namespace kestrune_gui::log
