#include "main/window/run_marks.hpp"

namespace kestrune_gui {

void RunMarks::run_started(std::size_t shown) {
    const std::uint64_t first = added_ - shown;
    while (!starts_.empty() && starts_.front() <= first) starts_.pop_front();
    // Nothing before it, or a run that printed nothing: no second line there.
    if (added_ == first || (!starts_.empty() && starts_.back() == added_)) return;
    starts_.push_back(added_);
}

std::vector<std::size_t> RunMarks::positions(std::size_t shown) const {
    const std::uint64_t first = added_ - shown;
    std::vector<std::size_t> out;
    for (const std::uint64_t start : starts_)
        if (start > first) out.push_back(static_cast<std::size_t>(start - first));
    return out;
}

}  // namespace kestrune_gui
