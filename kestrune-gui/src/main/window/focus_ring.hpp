#pragma once
#include <optional>

#include "main/window/key_press.hpp"

namespace kestrune_gui {

// The side panel's buttons that take the keyboard's focus, in Tab order.
// Start and Stop share one place: the focus stays there when the label
// changes, and while neither is shown.
enum class FocusPlace { StartStop, CopyOutput };

// Which of the places have a button this frame.
struct ShownButtons {
    bool start_stop = false;
    bool copy_output = false;
};

// What a key press asks of the window.
enum class KeyAction { None, PressStartStop, PressCopyOutput, CopyOutput };

// The keyboard's focus among the side panel's buttons: Tab and Shift+Tab move
// it between the buttons shown, Space and Enter press the focused one, Ctrl+C
// copies the output. None has it until the first Tab.
class FocusRing {
public:
    KeyAction take(KeyPress key, ShownButtons shown);
    bool has(FocusPlace place) const { return place_ == place; }
    std::optional<FocusPlace> place() const { return place_; }

private:
    std::optional<FocusPlace> place_;
};

}  // namespace kestrune_gui
