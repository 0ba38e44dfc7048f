// The window's first place and size: inside the monitor's work area with its
// frame, at every scale, moved no further than it must.
#include <gtest/gtest.h>

#include <vector>

#include "main/window/window_placement.hpp"

namespace {

namespace kg = kestrune_gui;
using kg::FrameExtents;
using kg::ScreenRect;

TEST(WindowPlacement, TheFirstAreaFitsTheWorkAreaWithItsFrame) {
    struct Case {
        const char* name;
        ScreenRect placed;
        FrameExtents frame;
        ScreenRect work_area;
        ScreenRect expected;
    };
    const FrameExtents wine_150{12, 45, 12, 12};
    const std::vector<Case> cases = {
        {"fits_as_placed", {26, 57, 1280, 720}, {8, 31, 8, 8}, {0, 0, 1920, 1040}, {26, 57, 1280, 720}},
        // 150% on 1600x1000: 1920x1080 does not fit.
        {"larger_than_the_screen", {5, 33, 1920, 1080}, wine_150, {0, 0, 1600, 1000}, {12, 45, 1576, 943}},
        // A task bar along the bottom: the window ends above it.
        {"task_bar_below", {0, 0, 1280, 720}, {}, {0, 0, 1280, 760}, {0, 0, 1280, 720}},
        {"moved_up_off_the_task_bar", {0, 100, 1280, 720}, {}, {0, 0, 1280, 760}, {0, 40, 1280, 720}},
        // A task bar along the top, on a second monitor to the right.
        {"second_monitor", {1930, 0, 1000, 600}, {2, 20, 2, 2}, {1920, 48, 1280, 976}, {1930, 68, 1000, 600}},
        {"off_the_right_end", {800, 10, 1280, 720}, {}, {0, 0, 1600, 1000}, {320, 10, 1280, 720}},
        {"no_room_at_all", {10, 10, 1280, 720}, {10, 30, 10, 10}, {0, 0, 15, 30}, {10, 30, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScreenRect got = kg::fit_to_work_area(c.placed, c.frame, c.work_area);
        EXPECT_EQ(got.x, c.expected.x);
        EXPECT_EQ(got.y, c.expected.y);
        EXPECT_EQ(got.width, c.expected.width);
        EXPECT_EQ(got.height, c.expected.height);
    }
}

}  // namespace
