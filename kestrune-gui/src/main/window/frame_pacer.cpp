#include "main/window/frame_pacer.hpp"

namespace kestrune_gui {

namespace {
constexpr int default_refresh_hz = 60;
// A little faster than the refresh, so that a vsync-paced loop never waits here.
constexpr double vsync_margin = 1.05;
}  // namespace

FramePacer::FramePacer(int refresh_hz)
    : period_(std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(
          1.0 / ((refresh_hz > 0 && refresh_hz <= 1000 ? refresh_hz : default_refresh_hz) * vsync_margin)))) {}

FramePacer::clock::time_point FramePacer::next_start(clock::time_point now) {
    // A late frame starts the schedule anew instead of letting later ones catch up.
    next_ = next_ + period_ > now ? next_ + period_ : now;
    return next_;
}

}  // namespace kestrune_gui
