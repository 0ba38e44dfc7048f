/*
 * Works out when the window draws next from how the last frame went and when a wake-up came. The
 * loop reports through drawn, taken_unseen and woken, and due turns the stored times into a
 * deadline without changing them. A wake-up lasts until the next frame or intake clears it.
 */
#include "main/window/frame_rate_policy.hpp"

#include <imgui.h>

#include <algorithm>

#include "main/window/frame.hpp"

namespace kestrune_gui {

bool input_in_frame(const ImGuiIO& io) {
    if (io.MouseDelta.x != 0.0f || io.MouseDelta.y != 0.0f) return true;
    if (io.MouseWheel != 0.0f || io.MouseWheelH != 0.0f) return true;
    if (!io.InputQueueCharacters.empty()) return true;
    // A release counts: its frame is the one that reports the click.
    if (std::ranges::any_of(io.MouseDown, [](bool down) { return down; })) return true;
    if (std::ranges::any_of(io.MouseReleased, [](bool released) { return released; })) return true;
    return std::ranges::any_of(io.KeysDown, [](bool down) { return down; });
}

bool something_moved(const Frame& frame) {
    return frame.moved || input_in_frame(ImGui::GetIO()) || ImGui::IsAnyItemActive();
}

FrameRatePolicy::FrameRatePolicy(FramePacer full_rate, FrameRates rates) : full_rate_(full_rate), rates_(rates) {}

void FrameRatePolicy::drawn(clock::time_point now, bool moved, bool more) {
    // The first frame settles the layout: it counts as motion.
    if (moved || !last_moved_) last_moved_ = now;
    started_ = true;
    last_ = now;
    // Moves the pacer's own schedule on, so it must run once for each drawn frame.
    full_rate_next_ = full_rate_.next_start(now);
    woken_.reset();
    more_ = more;
    // Without an idle period the window never rests and stays at the full rate.
    resting_ = rates_.idle_period && now - *last_moved_ >= rates_.quiet_time;
}

// Leaves the motion, resting and full-rate values as the last drawn frame set them.
void FrameRatePolicy::taken_unseen(clock::time_point now) {
    started_ = true;
    last_ = now;
    woken_.reset();
}

void FrameRatePolicy::woken(clock::time_point now) {
    // The earliest wake-up is kept, so that a stream of later ones cannot keep pushing the frame
    // back.
    if (!woken_) woken_ = now;
}

FrameRatePolicy::clock::time_point FrameRatePolicy::due(bool visible) const {
    if (!started_) return clock::time_point::min();
    const clock::duration idle = rates_.idle_period ? clock::duration(*rates_.idle_period) : full_rate_.period();
    if (!visible) return last_ + idle;
    const auto planned = !more_ ? clock::time_point::max() : resting_ ? last_ + idle : full_rate_next_;
    if (!woken_) return planned;
    // A wake-up can only bring the frame forward. With the full rate due at 16 ms and the idle
    // frame at 100 ms, a wake-up at 5 ms gives 16 and one at 40 ms gives 40.
    return std::min(planned, std::max(full_rate_next_, *woken_));
}

}  // namespace kestrune_gui
