#pragma once
// The log file: created or truncated at start, written without buffering,
// readable by other programs while it is written. The process that opened it
// owns it until it ends: no other may open it for writing meanwhile.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "platform/unique_handle.hpp"

namespace kestrune_gui::log {

class LogFile {
public:
    // Why a file that another process owns cannot be created.
    static constexpr std::string_view in_use_text =
        "it is in use by another process (is another Kestrune running in this folder?)";

    // Creates `path` or truncates it to empty; on failure, the system's error
    // text, or in_use_text where another process owns the file.
    static std::variant<LogFile, std::string> create(const std::string& path);

    LogFile(LogFile&&) noexcept = default;
    LogFile& operator=(LogFile&&) noexcept = default;

    // Writes all bytes at once to the file; false on failure.
    bool write(std::string_view bytes);

private:
    // The file's descriptor or handle; closing it is the platform's.
    struct NativeTraits {
        using native_type = std::intptr_t;
        static std::intptr_t none() { return -1; }
        static bool holds(std::intptr_t native) { return native != -1; }
        static void close(std::intptr_t native);
    };

    explicit LogFile(std::intptr_t native) : file_(native) {}
    platform::UniqueHandle<NativeTraits> file_;
};

}  // namespace kestrune_gui::log
