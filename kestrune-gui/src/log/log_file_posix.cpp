#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "log/log_file.hpp"
#include "log/write_all.hpp"

namespace kestrune_gui::log {

std::variant<LogFile, std::string> LogFile::create(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return std::string(std::strerror(errno));
    return LogFile(fd);
}

LogFile::LogFile(LogFile&& o) noexcept : native_(std::exchange(o.native_, -1)) {}
LogFile& LogFile::operator=(LogFile&& o) noexcept {
    if (this != &o) {
        if (native_ >= 0) ::close(static_cast<int>(native_));
        native_ = std::exchange(o.native_, -1);
    }
    return *this;
}
LogFile::~LogFile() {
    if (native_ >= 0) ::close(static_cast<int>(native_));
}

bool LogFile::write(std::string_view bytes) { return write_all(native_, bytes); }

}  // namespace kestrune_gui::log
