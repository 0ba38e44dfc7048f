/*
 * Connects the sink to the Windows standard handles. Opening a stream finds out whether it is a
 * console, whether that console takes ANSI sequences and which attributes it has now. Writes then
 * go as UTF-16 to a console and as unchanged bytes to a file or pipe. The colour calls act only on
 * a console and rely on the attributes saved at opening.
 */
#include <windows.h>

#include <string>

#include "log/console/console_stream.hpp"
#include "log/write_all.hpp"
#include "platform/windows_text.hpp"

namespace kestrune_gui::log {

namespace {

constexpr std::intptr_t missing_stream = -1;
constexpr WORD background_bits = BACKGROUND_RED | BACKGROUND_GREEN | BACKGROUND_BLUE | BACKGROUND_INTENSITY;

HANDLE handle(std::intptr_t native) { return reinterpret_cast<HANDLE>(native); }

// GetStdHandle gives null when the process has no such handle, so 0 counts as missing as well as
// -1.
bool is_missing(std::intptr_t native) { return native == missing_stream || native == 0; }

// The level's colour at normal intensity.
WORD foreground(Level level) {
    switch (level) {
        case Level::Error: return FOREGROUND_RED;
        case Level::Warn: return FOREGROUND_RED | FOREGROUND_GREEN;
        case Level::Info: return FOREGROUND_BLUE;
        case Level::Debug: return FOREGROUND_GREEN | FOREGROUND_BLUE;
        case Level::Trace: return FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
    }
    return FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
}

// Invalid sequences become U+FFFD; the console sink hands over whole pieces of
// text, so no character is split between two writes.
bool write_console(HANDLE h, std::string_view bytes) {
    const std::wstring text = platform::to_utf16(bytes, false);
    // Older consoles refuse very large writes; a surrogate pair is never split.
    constexpr std::size_t chunk = 8192;
    std::wstring_view rest(text);
    while (!rest.empty()) {
        std::size_t n = rest.size() < chunk ? rest.size() : chunk;
        // If unit 8192 is the first half of a pair, this round sends 8191 and the pair opens the
        // next one.
        if (n < rest.size() && IS_HIGH_SURROGATE(rest[n - 1])) --n;
        DWORD written = 0;
        // A call that succeeds but writes nothing counts as failure, or the loop would never end.
        if (!WriteConsoleW(h, rest.data(), static_cast<DWORD>(n), &written, nullptr) || written == 0) return false;
        // Advances by what the console took, not by n, so a partial write resumes at the right
        // place.
        rest.remove_prefix(written);
    }
    return true;
}

}  // namespace

ConsoleStream ConsoleStream::open(StandardStream which) {
    const HANDLE h = GetStdHandle(which == StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return ConsoleStream(missing_stream, false, false, 0);
    const auto native = reinterpret_cast<std::intptr_t>(h);
    DWORD mode = 0;
    // This call fails for a file or pipe, which marks the stream as no console.
    if (!GetConsoleMode(h, &mode)) return ConsoleStream(native, false, false, 0);
    // Tries to switch the mode on only if it is off; a refusal leaves the stream a console without
    // ANSI support.
    const bool virtual_terminal = (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
                                  SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    const WORD attributes = GetConsoleScreenBufferInfo(h, &info)
                                ? info.wAttributes
                                : static_cast<WORD>(FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE);
    return ConsoleStream(native, true, virtual_terminal, attributes);
}

bool ConsoleStream::write(std::string_view bytes) {
    if (is_missing(native_) || bytes.empty()) return true;
    return is_console_ ? write_console(handle(native_), bytes) : write_all(native_, bytes);
}

bool ConsoleStream::set_colour(Level level) {
    if (is_missing(native_) || !is_console_) return true;
    // Keeps the console's own background: saved attributes 0x1F with Level::Error give 0x10 | 0x04
    // = 0x14, red on the same blue.
    const auto background = static_cast<WORD>(saved_attributes_ & background_bits);
    return SetConsoleTextAttribute(handle(native_), static_cast<WORD>(background | foreground(level))) != 0;
}

bool ConsoleStream::restore_colour() {
    if (is_missing(native_) || !is_console_) return true;
    return SetConsoleTextAttribute(handle(native_), static_cast<WORD>(saved_attributes_)) != 0;
}

}  // namespace kestrune_gui::log
