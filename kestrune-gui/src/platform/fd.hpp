#pragma once
// A POSIX file descriptor, closed by its owner.
#include <unistd.h>

#include "platform/unique_handle.hpp"

namespace kestrune_gui::platform {

struct FdTraits {
    using native_type = int;
    static int none() { return -1; }
    static bool holds(int fd) { return fd >= 0; }
    static void close(int fd) { ::close(fd); }
};

using Fd = UniqueHandle<FdTraits>;

}  // namespace kestrune_gui::platform
