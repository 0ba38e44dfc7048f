#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune_gui::worker_thread {

// Cuts the edge's output into lines. A line ends at LF; the LF and one CR
// right before it are dropped, other CRs stay. An empty line is an empty
// string; a last line without LF comes out at the end of the output. A line
// longer than `max_line` bytes comes out in pieces of at most `max_line`
// bytes, never cutting a UTF-8 sequence in two, so memory stays bounded.
class LineSplitter {
public:
    // 16 KiB is far above any line the edge writes, and small enough that the
    // channel and the window's 100 lines hold a few MiB at most.
    static constexpr std::size_t default_max_line = std::size_t{16} << 10;

    explicit LineSplitter(std::size_t max_line = default_max_line);

    // Appends every line (or piece) these bytes complete.
    void feed(std::string_view bytes, std::vector<std::string>& lines);
    // The end of the output: appends the last line if it had no LF.
    void finish(std::vector<std::string>& lines);

private:
    void append(std::string_view bytes, std::vector<std::string>& lines);
    void emit_piece(std::vector<std::string>& lines);

    std::size_t max_line_;
    std::string partial_;
    // A CR seen last: dropped if LF follows, kept otherwise.
    bool pending_cr_ = false;
};

}  // namespace kestrune_gui::worker_thread
