#pragma once

namespace kestrune_gui {

// What the runner hands to each frame: a frame asks for the next one here.
struct Frame {
    bool repaint_requested = false;
    void request_repaint() { repaint_requested = true; }
};

}  // namespace kestrune_gui
