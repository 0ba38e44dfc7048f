#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace kestrune_gui {

// Where one run's output ends and the next one's begins in the output pane,
// which keeps only its newest lines: the pane draws a line there, which is
// not one of its lines and is not copied.
class RunMarks {
public:
    void line_added() { ++added_; }
    // A new run's lines come after the `shown` lines of the pane.
    void run_started(std::size_t shown);
    // The positions among the `shown` lines before which a run begins (the
    // last may be `shown`: a run that has printed nothing yet), ascending.
    std::vector<std::size_t> positions(std::size_t shown) const;

private:
    std::uint64_t added_ = 0;           // lines ever added
    std::deque<std::uint64_t> starts_;  // lines added before each run
};

}  // namespace kestrune_gui
