#pragma once
#include <mutex>

#include "log/clock.hpp"
#include "log/level.hpp"
#include "log/log_file.hpp"

namespace kestrune_gui::log {

// Writes each piece of a line to the file as soon as it is formatted, so every
// finished record is on disk even if the process dies right after it.
class FileSink {
public:
    FileSink(LevelFilter filter, LogFile file, Clock clock = system_clock());
    void write(const Record& record, std::uint32_t thread);
    LevelFilter filter() const { return filter_; }

private:
    LevelFilter filter_;
    LogFile file_;
    Clock clock_;
    std::mutex mutex_;
};

}  // namespace kestrune_gui::log
