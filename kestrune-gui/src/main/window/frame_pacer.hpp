#pragma once
#include <chrono>

namespace kestrune_gui {

// Keeps the frame loop from running faster than the display refreshes. Where
// the driver honours vsync, the buffer swap already waits and this never
// sleeps; where it does not (a virtual X server), this caps the frame rate.
class FramePacer {
public:
    using clock = std::chrono::steady_clock;

    // `refresh_hz` as the monitor reports it; 0 or a wild value means 60.
    explicit FramePacer(int refresh_hz);

    clock::duration period() const { return period_; }
    // When the next frame may start, given that this one ends at `now`.
    clock::time_point next_start(clock::time_point now);

private:
    clock::duration period_;
    clock::time_point next_{};
};

}  // namespace kestrune_gui
