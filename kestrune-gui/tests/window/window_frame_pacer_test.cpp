// The frame cap: a little above the monitor's refresh, so that a loop paced
// by vsync never waits here, and a loop without vsync stops at the cap.
#include <gtest/gtest.h>

#include <chrono>

#include "main/window/frame_pacer.hpp"

namespace {

using kestrune_gui::FramePacer;
using namespace std::chrono_literals;

std::chrono::duration<double> seconds(FramePacer::clock::duration d) { return d; }

TEST(FramePacer, PeriodFollowsTheRefreshWithAMargin) {
    struct Case {
        int refresh_hz;
        double frames_per_second;
    };
    for (const Case c : {Case{60, 63.0}, Case{144, 151.2}, Case{0, 63.0}, Case{-1, 63.0}, Case{5000, 63.0}}) {
        EXPECT_NEAR(seconds(FramePacer(c.refresh_hz).period()).count(), 1.0 / c.frames_per_second, 1e-9)
            << c.refresh_hz << " Hz";
    }
}

// Frames that end early wait for the next slot; a late frame starts the
// schedule anew instead of letting the frames after it run back to back.
TEST(FramePacer, ScheduleKeepsItsSlotsAndRestartsWhenLate) {
    FramePacer pacer(60);
    const auto p = pacer.period();
    const FramePacer::clock::time_point t0 = FramePacer::clock::now();
    EXPECT_EQ(pacer.next_start(t0), t0);  // the first frame never waits
    EXPECT_EQ(pacer.next_start(t0 + 1ms), t0 + p);
    EXPECT_EQ(pacer.next_start(t0 + p + 1ms), t0 + 2 * p);
    EXPECT_EQ(pacer.next_start(t0 + 10 * p), t0 + 10 * p);
    EXPECT_EQ(pacer.next_start(t0 + 10 * p + 1ms), t0 + 11 * p);
}

}  // namespace
