#pragma once
// The log file: created or truncated at start, written without buffering,
// readable by other programs while it is written.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace kestrune_gui::log {

class LogFile {
public:
    // Creates `path` or truncates it to empty; on failure, the system's error text.
    static std::variant<LogFile, std::string> create(const std::string& path);

    LogFile(LogFile&&) noexcept;
    LogFile& operator=(LogFile&&) noexcept;
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;
    ~LogFile();

    // Writes all bytes at once to the file; false on failure.
    bool write(std::string_view bytes);

private:
    explicit LogFile(std::intptr_t native) : native_(native) {}
    std::intptr_t native_;
};

}  // namespace kestrune_gui::log
