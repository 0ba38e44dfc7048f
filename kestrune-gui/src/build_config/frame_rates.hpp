#pragma once
// How often a window draws when nothing moves in it.
#include <chrono>
#include <optional>

namespace kestrune_gui {

struct FrameRates {
    // How long nothing may move before the window rests.
    std::chrono::milliseconds quiet_time;
    // Between two frames at rest; none: the window never rests.
    std::optional<std::chrono::milliseconds> idle_period;
    // Whether a frame that draws the picture already on the screen is still
    // rendered and swapped; if not, it is only built (its reports taken).
    bool redraws_unchanged = false;
};

// The main window: after half a second of quiet, 4 frames a second, of which
// only those that change the picture are drawn; a text that changes with the
// time (a peer's age, a notice running out) shows at most 250 ms late.
inline constexpr FrameRates main_window_rates{std::chrono::milliseconds(500), std::chrono::milliseconds(250)};
// The full rate at all times, every frame drawn, as every window drew before
// it could rest.
inline constexpr FrameRates full_rate_always{std::chrono::milliseconds(0), std::nullopt, true};

// The main window's rates in this build: main_window_rates in the program; a
// test program may take others from its environment.
FrameRates main_window_frame_rates();

}  // namespace kestrune_gui
