#pragma once
// The process-wide logging facade. Records more verbose than the installed
// maximum level cost one comparison: their message is never built.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "log/console/console_sink.hpp"
#include "log/file_sink.hpp"
#include "log/level.hpp"

namespace kestrune_gui::log {

namespace detail {
extern std::atomic<std::uint8_t> max_level;
void dispatch(Level level, std::string_view target, std::string_view message, std::string_view file,
              std::uint32_t line);

template <typename... Parts>
std::string concat(const Parts&... parts) {
    if constexpr ((std::is_convertible_v<const Parts&, std::string_view> && ...)) {
        std::string out;
        out.reserve((std::string_view(parts).size() + ... + 0));
        (out.append(std::string_view(parts)), ...);
        return out;
    } else {
        std::ostringstream out;
        (out << ... << parts);
        return std::move(out).str();
    }
}
}  // namespace detail

inline bool enabled(Level level) {
    return static_cast<std::uint8_t>(level) <= detail::max_level.load(std::memory_order_relaxed);
}

// Installs the two sinks as the process-wide logger and sets the maximum level
// to the more verbose of their filters. Each record goes to the file sink
// first, then to the console sink through a ConsoleQueue, so that no log call
// waits for the console. Registers the calling thread as thread 1. Fails when
// a logger is already installed.
std::optional<std::string> install(std::unique_ptr<ConsoleSink> console, std::unique_ptr<FileSink> file);

// Waits until the console has written every record logged so far, or the time
// is up; true when written (or when no logger is installed).
bool flush_console(std::chrono::milliseconds timeout);

// The calling thread's number: 1, 2, ... in the order threads first log.
std::uint32_t current_thread_number();

}  // namespace kestrune_gui::log

#define KESTRUNE_LOG(level, target, ...)                                                                           \
    do {                                                                                                           \
        if (::kestrune_gui::log::enabled(level))                                                                   \
            ::kestrune_gui::log::detail::dispatch(level, target, ::kestrune_gui::log::detail::concat(__VA_ARGS__), \
                                                  __FILE__, __LINE__);                                             \
    } while (0)
#define KESTRUNE_LOG_ERROR(target, ...) KESTRUNE_LOG(::kestrune_gui::log::Level::Error, target, __VA_ARGS__)
#define KESTRUNE_LOG_WARN(target, ...) KESTRUNE_LOG(::kestrune_gui::log::Level::Warn, target, __VA_ARGS__)
#define KESTRUNE_LOG_INFO(target, ...) KESTRUNE_LOG(::kestrune_gui::log::Level::Info, target, __VA_ARGS__)
#define KESTRUNE_LOG_DEBUG(target, ...) KESTRUNE_LOG(::kestrune_gui::log::Level::Debug, target, __VA_ARGS__)
#define KESTRUNE_LOG_TRACE(target, ...) KESTRUNE_LOG(::kestrune_gui::log::Level::Trace, target, __VA_ARGS__)
