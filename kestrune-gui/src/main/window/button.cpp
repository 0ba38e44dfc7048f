/*
 * Builds a push button from ImGui's internal steps in their required order: measure, reserve
 * space, register the item, handle input, then draw. Input comes before drawing because its result
 * decides whether and in which colour the button is drawn.
 */
#include "main/window/button.hpp"

#define IMGUI_DEFINE_MATH_OPERATORS

#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>

namespace kestrune_gui {

// ImGui::ButtonEx, with the drawing left out on the frame of the click.
bool panel_button(const char* label) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;

    ImGuiContext& g = *GImGui;
    const ImGuiStyle& style = g.Style;
    const ImGuiID id = window->GetID(label);
    // The last argument leaves out of the width anything after "##" in the label.
    const ImVec2 label_size = ImGui::CalcTextSize(label, nullptr, true);
    // A width of -FLT_MIN stretches to the right edge; a height of 0 takes the default, text plus
    // padding above and below.
    const ImVec2 size = ImGui::CalcItemSize(ImVec2(-FLT_MIN, 0.0f), label_size.x + style.FramePadding.x * 2.0f,
                                            label_size.y + style.FramePadding.y * 2.0f);
    const ImRect bb(window->DC.CursorPos, window->DC.CursorPos + size);
    ImGui::ItemSize(size, style.FramePadding.y);
    // A clipped button has already advanced the layout through ItemSize, so the items below keep
    // their place.
    if (!ImGui::ItemAdd(bb, id)) return false;

    bool hovered = false, held = false;
    const bool pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held);
    if (!pressed) {
        const ImU32 col = ImGui::GetColorU32((held && hovered) ? ImGuiCol_ButtonActive
                                             : hovered         ? ImGuiCol_ButtonHovered
                                                               : ImGuiCol_Button);
        ImGui::RenderNavHighlight(bb, id);
        ImGui::RenderFrame(bb.Min, bb.Max, col, true, style.FrameRounding);
        ImGui::RenderTextClipped(bb.Min + style.FramePadding, bb.Max - style.FramePadding, label, nullptr, &label_size,
                                 style.ButtonTextAlign, &bb);
    }
    IMGUI_TEST_ENGINE_ITEM_INFO(id, label, g.LastItemData.StatusFlags);
    return pressed;
}

}  // namespace kestrune_gui
