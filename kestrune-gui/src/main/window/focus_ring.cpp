/*
 * Moves the keyboard's focus between the two buttons and turns a key press into an action that the
 * caller carries out. Tab goes through step, which walks tab_order past places without a button;
 * the other keys leave the focus where it is.
 */
#include "main/window/focus_ring.hpp"

#include <array>
#include <cstddef>

namespace kestrune_gui {

namespace {

constexpr std::array<FocusPlace, 2> tab_order = {FocusPlace::StartStop, FocusPlace::CopyOutput};

bool is_shown(FocusPlace place, ShownButtons shown) {
    return place == FocusPlace::StartStop ? shown.start_stop : shown.copy_output;
}

// Must agree with tab_order, because step uses the result as an index into it.
std::size_t index_of(FocusPlace place) { return place == FocusPlace::StartStop ? 0 : 1; }

// The next shown place after `from` (before it, backwards), wrapping; from
// nowhere, the first (the last) shown. Stays where it is when none is shown.
std::optional<FocusPlace> step(std::optional<FocusPlace> from, ShownButtons shown, bool backwards) {
    const std::size_t n = tab_order.size();
    // Without a focus, start is chosen so that the first step lands on an end: forwards (1 + 1) %
    // 2 = 0, backwards (0 + 2 - 1) % 2 = 1.
    const std::size_t start = from ? index_of(*from) : (backwards ? 0 : n - 1);
    for (std::size_t i = 1; i <= n; ++i) {
        const std::size_t at = backwards ? (start + n - i) % n : (start + i) % n;
        if (is_shown(tab_order[at], shown)) return tab_order[at];
    }
    return from;
}

}  // namespace

KeyAction FocusRing::take(KeyPress key, ShownButtons shown) {
    switch (key.key) {
        case Key::Tab: place_ = step(place_, shown, key.shift); return KeyAction::None;
        case Key::Space:
        case Key::Enter:
            // The focus may rest on a place whose button is hidden; the press is then dropped and
            // the focus kept.
            if (!place_ || !is_shown(*place_, shown)) return KeyAction::None;
            return *place_ == FocusPlace::StartStop ? KeyAction::PressStartStop : KeyAction::PressCopyOutput;
        case Key::C: return key.ctrl && shown.copy_output ? KeyAction::CopyOutput : KeyAction::None;
    }
    return KeyAction::None;
}

}  // namespace kestrune_gui
