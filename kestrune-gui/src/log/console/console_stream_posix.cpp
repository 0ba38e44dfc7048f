#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include "log/console/console_stream.hpp"
#include "log/write_all.hpp"

namespace kestrune_gui::log {

// A terminal on POSIX always interprets ANSI sequences.
ConsoleStream ConsoleStream::open(StandardStream which) {
    const int fd = which == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO;
    if (fcntl(fd, F_GETFD) == -1) return ConsoleStream(-1, false, false, 0);
    const bool tty = isatty(fd) == 1;
    return ConsoleStream(fd, tty, tty, 0);
}

ConsoleStream::ConsoleStream(std::intptr_t native, bool is_console, bool virtual_terminal, std::uint32_t saved)
    : native_(native), is_console_(is_console), virtual_terminal_(virtual_terminal), saved_attributes_(saved) {}
ConsoleStream::ConsoleStream(ConsoleStream&& o) noexcept
    : native_(std::exchange(o.native_, -1)),
      is_console_(o.is_console_),
      virtual_terminal_(o.virtual_terminal_),
      saved_attributes_(o.saved_attributes_) {}
ConsoleStream& ConsoleStream::operator=(ConsoleStream&& o) noexcept {
    native_ = std::exchange(o.native_, -1);
    is_console_ = o.is_console_;
    virtual_terminal_ = o.virtual_terminal_;
    saved_attributes_ = o.saved_attributes_;
    return *this;
}
// The standard streams belong to the process; nothing to close.
ConsoleStream::~ConsoleStream() = default;

bool ConsoleStream::write(std::string_view bytes) { return native_ < 0 || write_all(native_, bytes); }

// POSIX terminals take ANSI sequences; there are no console attributes.
bool ConsoleStream::set_colour(Level) { return true; }
bool ConsoleStream::restore_colour() { return true; }

}  // namespace kestrune_gui::log
