/*
 * Formats each admitted record into the buffer of one of two streams and flushes it before the
 * lock is released. The layout writer gets three callbacks: one adds text, the others switch
 * colour on and off in the way that stream's mode needs. A false result from a callback or from
 * the final flush ends the record.
 */
#include "log/console/console_sink.hpp"

#include "log/line_format.hpp"

namespace kestrune_gui::log {

ConsoleSink::Stream::Stream(ConsoleStream s, ColourMode m) : stream(std::move(s)), mode(m) {
    pending.reserve(buffer_size);
}

bool ConsoleSink::Stream::put(std::string_view bytes) {
    // With 8000 bytes pending, a piece of 300 would pass 8192, so the pending bytes go out first.
    if (pending.size() + bytes.size() > buffer_size) {
        if (!flush()) return false;
        // Too big for the buffer even when empty; order holds because the earlier bytes have just
        // been written.
        if (bytes.size() > buffer_size) return stream.write(bytes);
    }
    pending += bytes;
    return true;
}

bool ConsoleSink::Stream::flush() {
    const bool ok = stream.write(pending);
    // Cleared on failure too, so that bytes the stream refused are not sent again with later text.
    pending.clear();
    return ok;
}

ConsoleSink::ConsoleSink(LevelFilter filter, ConsoleStream output, ConsoleStream error, const ColourEnvironment& env,
                         Clock clock)
    : filter_(filter),
      output_(std::move(output), ColourMode::None),
      error_(std::move(error), ColourMode::None),
      clock_(std::move(clock)) {
    output_.mode = choose_colour_mode(env, output_.stream.is_console(), output_.stream.virtual_terminal());
    error_.mode = choose_colour_mode(env, error_.stream.is_console(), error_.stream.virtual_terminal());
}

void ConsoleSink::write(const Record& record, std::uint32_t thread) { write(record, clock_(), thread); }

void ConsoleSink::write(const Record& record, std::chrono::system_clock::time_point when, std::uint32_t thread) {
    if (!admits(filter_, record.level)) return;
    std::lock_guard lock(mutex_);
    Stream& s = record.level == Level::Error ? error_ : output_;
    const auto put = [&s](std::string_view b) { return s.put(b); };
    const auto colour_on = [&] {
        switch (s.mode) {
            case ColourMode::Ansi: return s.put("\x1b[0m\x1b[") && s.put(ansi_colour(record.level)) && s.put("m");
            // Attributes colour whatever is written after the call, so text still in the buffer
            // must reach the console first.
            case ColourMode::ConsoleAttributes: return s.flush() && s.stream.set_colour(record.level);
            case ColourMode::None: break;
        }
        return true;
    };
    const auto colour_off = [&] {
        switch (s.mode) {
            case ColourMode::Ansi: return s.put("\x1b[0m");
            case ColourMode::ConsoleAttributes: return s.flush() && s.stream.restore_colour();
            case ColourMode::None: break;
        }
        return true;
    };
    if (!write_layout(record, when, thread, put, colour_on, colour_off) || !s.flush()) {
        // The rest of this record is dropped; the next one starts clean.
        s.pending.clear();
    }
}

}  // namespace kestrune_gui::log
