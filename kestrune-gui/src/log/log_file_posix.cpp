#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "log/log_file.hpp"
#include "log/write_all.hpp"

namespace kestrune_gui::log {

// The lock comes before the truncation, so that a second instance in the same
// folder neither empties the file nor writes to it. It ends with the process.
std::variant<LogFile, std::string> LogFile::create(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return std::string(std::strerror(errno));
    LogFile file(fd);
    // A file system without locks (some network and FUSE ones) keeps the file
    // in use without one.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return std::string(in_use_text);
    // Devices and pipes have nothing to truncate, as with O_TRUNC.
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::string(std::strerror(errno));
    if (S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) return std::string(std::strerror(errno));
    return file;
}

void LogFile::NativeTraits::close(std::intptr_t native) { ::close(static_cast<int>(native)); }

bool LogFile::write(std::string_view bytes) { return write_all(file_.get(), bytes); }

}  // namespace kestrune_gui::log
