#include <fcntl.h>
#include <unistd.h>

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

bool ConsoleStream::write(std::string_view bytes) { return native_ < 0 || write_all(native_, bytes); }

// POSIX terminals take ANSI sequences; there are no console attributes.
bool ConsoleStream::set_colour(Level) { return true; }
bool ConsoleStream::restore_colour() { return true; }

}  // namespace kestrune_gui::log
