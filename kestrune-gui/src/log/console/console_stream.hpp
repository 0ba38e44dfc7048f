#pragma once
// One of the process's standard output streams as the console sink sees it.
// What differs between platforms lives in console_stream_<platform>.cpp.
#include <cstdint>
#include <string_view>
#include <utility>

#include "log/level.hpp"

namespace kestrune_gui::log {

enum class StandardStream { Output, Error };

class ConsoleStream {
public:
    // Opens the process's standard output or standard error. A missing stream
    // is not an error: writes to it succeed and are discarded. Where the
    // stream is a console, virtual-terminal processing is switched on if possible.
    static ConsoleStream open(StandardStream which);

    // The standard streams belong to the process: nothing to close. A
    // moved-from stream is a missing one, so that only one writer holds it.
    ConsoleStream(ConsoleStream&& other) noexcept
        : native_(std::exchange(other.native_, -1)),
          is_console_(other.is_console_),
          virtual_terminal_(other.virtual_terminal_),
          saved_attributes_(other.saved_attributes_) {}
    ConsoleStream& operator=(ConsoleStream&& other) noexcept {
        native_ = std::exchange(other.native_, -1);
        is_console_ = other.is_console_;
        virtual_terminal_ = other.virtual_terminal_;
        saved_attributes_ = other.saved_attributes_;
        return *this;
    }
    ConsoleStream(const ConsoleStream&) = delete;
    ConsoleStream& operator=(const ConsoleStream&) = delete;

    bool is_console() const { return is_console_; }
    bool virtual_terminal() const { return virtual_terminal_; }

    // Writes all bytes; false on failure.
    bool write(std::string_view bytes);
    // Console attributes: the level's foreground colour, and back to the
    // attributes the console had when the stream was opened.
    bool set_colour(Level level);
    bool restore_colour();

private:
    ConsoleStream(std::intptr_t native, bool is_console, bool virtual_terminal, std::uint32_t saved_attributes)
        : native_(native),
          is_console_(is_console),
          virtual_terminal_(virtual_terminal),
          saved_attributes_(saved_attributes) {}

    std::intptr_t native_;  // file descriptor or handle; -1 when the stream is missing
    bool is_console_;
    bool virtual_terminal_;
    std::uint32_t saved_attributes_;
    friend class ConsoleStreamAccess;
};

// Lets tests wrap a file or pipe they opened; the stream takes no ownership.
class ConsoleStreamAccess {
public:
    static ConsoleStream wrap(std::intptr_t native, bool is_console, bool virtual_terminal) {
        return ConsoleStream(native, is_console, virtual_terminal, 0);
    }
};

}  // namespace kestrune_gui::log
