#pragma once

namespace kestrune_gui {

// The keys the window answers to. Each press is counted, however briefly the
// key was down: ImGui 1.86 sees only the keys that are down at a frame's start.
enum class Key { Tab, Space, Enter, C };

struct KeyPress {
    Key key;
    bool shift = false;
    bool ctrl = false;
};

}  // namespace kestrune_gui
