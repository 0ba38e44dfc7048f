/*
 * Drops records its filter rejects, then formats the rest straight into the file under a mutex, so
 * that lines from different threads never mix.
 */
#include "log/file_sink.hpp"

#include "log/line_format.hpp"

namespace kestrune_gui::log {

FileSink::FileSink(LevelFilter filter, LogFile file, Clock clock)
    : filter_(filter), file_(std::move(file)), clock_(std::move(clock)) {}

void FileSink::write(const Record& record, std::uint32_t thread) {
    if (!admits(filter_, record.level)) return;
    std::lock_guard lock(mutex_);
    // The file gets no colour codes; true lets the layout carry on.
    const auto no_colour = [] { return true; };
    write_layout(
        record, clock_(), thread, [this](std::string_view b) { return file_.write(b); }, no_colour, no_colour);
}

}  // namespace kestrune_gui::log
