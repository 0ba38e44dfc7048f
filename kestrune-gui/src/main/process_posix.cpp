/*
 * Keeps descriptors 0 to 2 occupied, ignores SIGPIPE and ends the process without exit handlers.
 */
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "main/process.hpp"

namespace kestrune_gui {

void prepare_process() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) continue;
        // open returns the lowest free descriptor, normally fd itself, which must then stay open.
        const int null_fd = ::open("/dev/null", O_RDWR);
        if (null_fd >= 0 && null_fd != fd) {
            ::dup2(null_fd, fd);
            ::close(null_fd);
        }
    }
    ::signal(SIGPIPE, SIG_IGN);
}

void end_process_now(int status) { ::_exit(status); }

}  // namespace kestrune_gui
