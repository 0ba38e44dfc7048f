#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "main/window/key_press.hpp"

namespace kestrune_gui {

class GlyphRequests;

// What the runner hands to each frame.
struct Frame {
    // Pixels per point: the monitor's content scale. Sizes given in points
    // (panel widths) are multiplied by it.
    float pixels_per_point = 1.0f;
    // Collects characters of the shown text that the font atlas lacks, so that
    // the runner can add them between frames; none when nobody asks.
    GlyphRequests* glyphs = nullptr;

    bool repaint_requested = false;
    void request_repaint() { repaint_requested = true; }

    // Something moved that the runner cannot see (a report taken or still
    // waiting, a notice running out): the frames go on at the full rate.
    bool moved = false;
    void note_motion() { moved = true; }

    // Text for the system clipboard, handed to it by the runner after the frame.
    std::optional<std::string> clipboard_text{};
    void set_clipboard(std::string text) { clipboard_text = std::move(text); }

    // The keys pressed since the last frame, in their order.
    std::vector<KeyPress> key_presses{};
};

}  // namespace kestrune_gui
