/*
 * Formats the time of day with integer arithmetic alone, without locale or time zone data.
 */
#include "log/line_format.hpp"

namespace kestrune_gui::log {

std::array<char, 8> utc_time_of_day(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    // floor rounds towards the past, so the remainder stays within one day even before 1970.
    const auto since_midnight = when - floor<days>(when);
    const auto secs = duration_cast<seconds>(since_midnight).count();
    // 3725 seconds give 1, 2 and 5, hence "01:02:05".
    const int h = static_cast<int>(secs / 3600), m = static_cast<int>(secs / 60 % 60), s = static_cast<int>(secs % 60);
    return {static_cast<char>('0' + h / 10), static_cast<char>('0' + h % 10), ':',
            static_cast<char>('0' + m / 10), static_cast<char>('0' + m % 10), ':',
            static_cast<char>('0' + s / 10), static_cast<char>('0' + s % 10)};
}

}  // namespace kestrune_gui::log
