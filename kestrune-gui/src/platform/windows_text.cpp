/*
 * Converts text between UTF-8 and UTF-16 and words Windows error codes. Both conversions call the
 * API twice, first for the length and then to fill a string of that size, and return an empty
 * string on failure. system_message fetches the system's text, trims its end, puts the subject in
 * place of the numbered inserts and returns the result as UTF-8.
 */
#include "platform/windows_text.hpp"

#include <windows.h>

namespace kestrune_gui::platform {

std::wstring to_utf16(std::string_view utf8, bool strict) {
    std::wstring out;
    // The API treats a length of 0 as an error, so empty input returns early.
    if (utf8.empty()) return out;
    const DWORD flags = strict ? MB_ERR_INVALID_CHARS : 0;
    const int size = static_cast<int>(utf8.size());
    // With strict set, ill-formed UTF-8 makes this call return 0, and the result is empty.
    const int n = MultiByteToWideChar(CP_UTF8, flags, utf8.data(), size, nullptr, 0);
    if (n <= 0) return out;
    out.resize(static_cast<std::size_t>(n));
    MultiByteToWideChar(CP_UTF8, flags, utf8.data(), size, out.data(), n);
    return out;
}

std::string to_utf8(std::wstring_view utf16) {
    std::string out;
    if (utf16.empty()) return out;
    const int size = static_cast<int>(utf16.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return out;
    out.resize(static_cast<std::size_t>(n));
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, out.data(), n, nullptr, nullptr);
    return out;
}

namespace {

// "%1" .. "%99", with an optional "!printf format!" after the number.
std::size_t insert_length(std::wstring_view text, std::size_t at) {
    // The first digit must be 1 to 9, so "%0" is no insert and stays in the text; 0 means no
    // insert here.
    if (at + 1 >= text.size() || text[at] != L'%' || text[at + 1] < L'1' || text[at + 1] > L'9') return 0;
    std::size_t end = at + 2;
    if (end < text.size() && text[end] >= L'0' && text[end] <= L'9') ++end;
    if (end < text.size() && text[end] == L'!') {
        // For "%12!s!" the closing mark is at 5, so the length is 6; without a closing mark only
        // the number counts.
        const std::size_t close = text.find(L'!', end + 1);
        if (close != std::wstring_view::npos) end = close + 1;
    }
    return end - at;
}

// The message with its inserts filled or dropped.
std::wstring fill_inserts(std::wstring_view message, const std::wstring& subject) {
    std::wstring out;
    out.reserve(message.size() + subject.size());
    for (std::size_t at = 0; at < message.size();) {
        const std::size_t n = insert_length(message, at);
        if (n == 0) {
            out += message[at++];
            continue;
        }
        at += n;
        // The subject is not scanned again, so a "%1" inside it stays. Without a subject one
        // neighbouring gap goes too: "The file %1 is missing" loses the space before the insert
        // and becomes "The file is missing".
        if (!subject.empty()) {
            out += subject;
        } else if (!out.empty() && out.back() == L' ') {
            out.pop_back();
        } else {
            while (at < message.size() && message[at] == L' ') ++at;
        }
    }
    return out;
}

}  // namespace

std::string system_message(unsigned long code, std::string_view subject) {
    wchar_t* buffer = nullptr;
    // No arguments are passed, so inserts must be ignored here and stay in the text for
    // fill_inserts. The system allocates the buffer, which LocalFree releases below.
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (n > 0 && buffer) {
        std::wstring_view message(buffer, n);
        while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' '))
            message.remove_suffix(1);
        text = to_utf8(fill_inserts(message, to_utf16(subject, false)));
    }
    if (buffer) LocalFree(buffer);
    return text.empty() ? "system error" : text;
}

}  // namespace kestrune_gui::platform
