#pragma once
#include <cstdint>
#include <string_view>

namespace kestrune_gui::log {

// From least to most verbose.
enum class Level : std::uint8_t { Error = 1, Warn, Info, Debug, Trace };

// A filter admits records at its level and every less verbose one; Off admits none.
enum class LevelFilter : std::uint8_t { Off = 0, Error, Warn, Info, Debug, Trace };

constexpr bool admits(LevelFilter filter, Level level) {
    return static_cast<std::uint8_t>(level) <= static_cast<std::uint8_t>(filter);
}

constexpr std::string_view level_name(Level level) {
    switch (level) {
        case Level::Error: return "ERROR";
        case Level::Warn: return "WARN";
        case Level::Info: return "INFO";
        case Level::Debug: return "DEBUG";
        case Level::Trace: return "TRACE";
    }
    return "";
}

// The level's ANSI foreground colour code.
constexpr std::string_view ansi_colour(Level level) {
    switch (level) {
        case Level::Error: return "31";
        case Level::Warn: return "33";
        case Level::Info: return "34";
        case Level::Debug: return "36";
        case Level::Trace: return "37";
    }
    return "";
}

// One log record; the message is already formatted.
struct Record {
    Level level;
    std::string_view target;
    std::string_view message;
    std::string_view file;
    std::uint32_t line;
};

}  // namespace kestrune_gui::log
