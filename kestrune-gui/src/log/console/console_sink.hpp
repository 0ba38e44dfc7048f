#pragma once
#include <cstddef>
#include <mutex>
#include <string>

#include "log/clock.hpp"
#include "log/console/colour_mode.hpp"
#include "log/console/console_stream.hpp"
#include "log/level.hpp"

namespace kestrune_gui::log {

// Error records to the error stream, all others to the output stream; one
// buffer per stream, flushed at the end of every record; the level tag in colour
// where the stream takes it. One lock covers both streams. Writes wait for the
// streams: the program's logger hands records over through a ConsoleQueue.
class ConsoleSink {
public:
    static constexpr std::size_t buffer_size = 8192;

    ConsoleSink(LevelFilter filter, ConsoleStream output, ConsoleStream error, const ColourEnvironment& env,
                Clock clock = system_clock());

    // Writes the record at once, stamped with the sink's clock now or with `when`.
    void write(const Record& record, std::uint32_t thread);
    void write(const Record& record, std::chrono::system_clock::time_point when, std::uint32_t thread);
    std::chrono::system_clock::time_point now() const { return clock_(); }
    LevelFilter filter() const { return filter_; }

    ColourMode output_mode() const { return output_.mode; }
    ColourMode error_mode() const { return error_.mode; }

private:
    struct Stream {
        Stream(ConsoleStream s, ColourMode m);
        ConsoleStream stream;
        ColourMode mode;
        std::string pending;
        bool put(std::string_view bytes);
        bool flush();
    };

    LevelFilter filter_;
    Stream output_;
    Stream error_;
    Clock clock_;
    std::mutex mutex_;
};

}  // namespace kestrune_gui::log
