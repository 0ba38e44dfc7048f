#pragma once
// The layout of one log line, shared by both sinks:
//   time, "[LEVEL] ", for Debug/Trace "(thread) target: ", for Trace "[file:line] ",
//   then the message and a line feed.
#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <string_view>

#include "log/level.hpp"

namespace kestrune_gui::log {

// "%H:%M:%S" of a UTC time point.
std::array<char, 8> utc_time_of_day(std::chrono::system_clock::time_point when);

// Writes the parts of a line through `put` (bool(std::string_view)); `colour_on`
// and `colour_off` (bool()) bracket the level tag. Stops at the first failure
// and returns false; the rest of the record is then skipped.
template <typename Put, typename ColourOn, typename ColourOff>
bool write_layout(const Record& r, std::chrono::system_clock::time_point when, std::uint32_t thread, Put&& put,
                  ColourOn&& colour_on, ColourOff&& colour_off) {
    const auto time = utc_time_of_day(when);
    if (!put(std::string_view(time.data(), time.size())) || !put(" ")) return false;
    if (!colour_on() || !put("[") || !put(level_name(r.level)) || !put("] ") || !colour_off()) return false;
    if (r.level == Level::Debug || r.level == Level::Trace) {
        std::array<char, 12> digits{};
        const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), thread).ptr;
        if (!put("(") || !put(std::string_view(digits.data(), end - digits.data())) || !put(") ")) return false;
        if (!put(r.target) || !put(": ")) return false;
    }
    if (r.level == Level::Trace) {
        std::array<char, 12> digits{};
        const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), r.line).ptr;
        if (!put("[") || !put(r.file) || !put(":") || !put(std::string_view(digits.data(), end - digits.data())) ||
            !put("] "))
            return false;
    }
    return put(r.message) && put("\n");
}

}  // namespace kestrune_gui::log
