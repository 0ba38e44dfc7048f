#pragma once
// When the window draws its next frame. At the full rate while anything
// moves; after a quiet time at an idle rate, still drawing and taking a
// report each frame; while it cannot be seen, not at all, taking the reports
// at the idle rate. A wake-up (input, a report sent by the worker) brings the
// next frame at once, though never sooner than the full rate allows.
#include <chrono>
#include <optional>

#include "main/window/frame_pacer.hpp"
#include "build_config/frame_rates.hpp"

struct ImGuiIO;

namespace kestrune_gui {

struct Frame;

// Whether ImGui saw input in this frame: the pointer moved, a button or key
// is held or released, the wheel turned, text was typed.
bool input_in_frame(const ImGuiIO& io);

// Whether something moved in the frame being built: input, a held item (a
// press, a drag of the side panel's edge or of a scroll bar), or what the app
// noted. Called after the app's update and before ImGui::Render.
bool something_moved(const Frame& frame);

class FrameRatePolicy {
public:
    using clock = FramePacer::clock;

    // `full_rate` paces the frames while anything moves.
    FrameRatePolicy(FramePacer full_rate, FrameRates rates);

    // A frame has been drawn, ending at `now`. `moved`: something moved in it.
    // `more`: it asked for a next frame; without, only a wake-up brings one.
    void drawn(clock::time_point now, bool moved, bool more = true);
    // The reports have been taken without drawing (the window cannot be seen).
    void taken_unseen(clock::time_point now);
    // Input or a report woke the window at `now`.
    void woken(clock::time_point now);

    // When the next frame is due; while the window cannot be seen, the next intake.
    clock::time_point due(bool visible) const;
    bool resting() const { return resting_; }

private:
    FramePacer full_rate_;
    FrameRates rates_;
    clock::time_point last_{};            // the end of the last frame or intake
    clock::time_point full_rate_next_{};  // the next frame at the full rate
    std::optional<clock::time_point> last_moved_;
    std::optional<clock::time_point> woken_;
    bool started_ = false;
    bool resting_ = false;
    bool more_ = true;
};

}  // namespace kestrune_gui
