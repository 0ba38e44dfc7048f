/*
 * Repeats write until no bytes are left, since one call may accept only part of them.
 */
#include "log/write_all.hpp"

#include <unistd.h>

#include <cerrno>

namespace kestrune_gui::log {

bool write_all(std::intptr_t native, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(static_cast<int>(native), bytes.data(), bytes.size());
        if (n < 0) {
            // A signal came before anything was written, so the same bytes are tried again.
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace kestrune_gui::log
