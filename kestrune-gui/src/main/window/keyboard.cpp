/*
 * Applies the frame's key presses to the window's state and marks the focused button. For each
 * press, take_key_presses asks gui.focus for an action and calls the matching click method.
 * ImGui's last item is what draw_focus_ring outlines, so it must come right after its button.
 */
#include "main/window/keyboard.hpp"

#include <imgui.h>

#include "main/window/focus_ring.hpp"
#include "main/window/frame.hpp"
#include "main/window/gui.hpp"

namespace kestrune_gui {

void take_key_presses(KestruneGui& gui, Frame& frame, double now) {
    for (const KeyPress& key : frame.key_presses) {
        // What is shown changes with each press (Start leaves no button).
        const ShownButtons shown{
            .start_stop = gui.status == Status::Stopped || gui.status == Status::Running,
            .copy_output = !gui.output_lines.empty() || gui.problem.has_value(),
        };
        // Of two Enter presses on Start in one frame, the first sets StartingN2N; the second then
        // finds no button shown and does nothing.
        switch (gui.focus.take(key, shown)) {
            case KeyAction::PressStartStop:
                // The flags above let this action through only while Stopped or Running, so the
                // else branch means Running.
                if (gui.status == Status::Stopped)
                    gui.click_start();
                else
                    gui.click_stop();
                break;
            case KeyAction::PressCopyOutput:
            case KeyAction::CopyOutput: gui.click_copy_output(frame, now); break;
            case KeyAction::None: break;
        }
    }
}

void draw_focus_ring(float pixels_per_point) {
    const float gap = pixels_per_point;  // clear of the next button's ring
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    // The item's rectangle is in screen coordinates, as the draw list expects, so it needs no
    // conversion.
    ImGui::GetWindowDrawList()->AddRect(ImVec2(min.x - gap, min.y - gap), ImVec2(max.x + gap, max.y + gap),
                                        ImGui::GetColorU32(ImGuiCol_NavHighlight), ImGui::GetStyle().FrameRounding, 0,
                                        2.0f * pixels_per_point);
}

}  // namespace kestrune_gui
