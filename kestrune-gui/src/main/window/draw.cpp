#include "main/window/draw.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "build_config/build_config.hpp"
#include "main/window/button.hpp"
#include "main/window/edge_view_panel.hpp"
#include "main/window/frame.hpp"
#include "main/fonts/glyph_requests.hpp"
#include "main/window/gui.hpp"
#include "main/window/keyboard.hpp"
#include "main/window/update_text.hpp"

namespace kestrune_gui {

namespace {

// Panels are borderless windows placed from the viewport each frame.
constexpr ImGuiWindowFlags panel_flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;

// Half the width of the side panel's draggable edge, in points.
constexpr float edge_half_width = 3.0f;

void label(std::string_view text, Frame& frame) {
    if (frame.glyphs) frame.glyphs->note(text, *ImGui::GetFont());
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
}

// Along the bottom edge, the whole width: the version row. Returns its height.
float draw_bottom_panel(const KestruneGui& gui, Frame& frame) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const float width = viewport->WorkSize.x;
    ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x, viewport->WorkPos.y + viewport->WorkSize.y), ImGuiCond_Always,
                            ImVec2(0.0f, 1.0f));
    ImGui::SetNextWindowSizeConstraints(ImVec2(width, bottom_panel_min_height * frame.pixels_per_point),
                                        ImVec2(width, FLT_MAX));
    ImGui::SetNextWindowSize(ImVec2(width, 0.0f));  // the height follows the content
    ImGui::Begin("bottom", nullptr, panel_flags);
    const float height = ImGui::GetWindowHeight();

    label(build_config::version, frame);
    ImGui::SameLine();
    ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
    if (const auto text = update_text(gui.update_info)) {
        // The rest of the row, right to left: the text ends at the row's right end.
        ImGui::SameLine();
        const float text_width = ImGui::CalcTextSize(text->data(), text->data() + text->size()).x;
        const float right = ImGui::GetWindowContentRegionMax().x;
        ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - text_width));
        label(*text, frame);
    }
    ImGui::End();
    return height;
}

// A warning sign drawn in the text's line height (no font needed), then the
// problem's text wrapped to the panel's width beside it.
void draw_problem(std::string_view text, Frame& frame) {
    const float size = ImGui::GetTextLineHeight();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImU32 amber = IM_COL32(240, 180, 40, 255);
    const ImU32 ink = IM_COL32(30, 30, 30, 255);
    draw->AddTriangleFilled(ImVec2(at.x + size * 0.5f, at.y + 1.0f), ImVec2(at.x + size, at.y + size - 1.0f),
                            ImVec2(at.x, at.y + size - 1.0f), amber);
    const float mid = at.x + size * 0.5f;
    const float stroke = std::max(1.0f, size * 0.12f);
    draw->AddLine(ImVec2(mid, at.y + size * 0.35f), ImVec2(mid, at.y + size * 0.68f), ink, stroke);
    draw->AddRectFilled(ImVec2(mid - stroke * 0.5f, at.y + size * 0.76f),
                        ImVec2(mid + stroke * 0.5f, at.y + size * 0.76f + stroke), ink);
    ImGui::Dummy(ImVec2(size, size));
    ImGui::SameLine();
    ImGui::PushTextWrapPos(0.0f);
    label(text, frame);
    ImGui::PopTextWrapPos();
}

// "Copy output", with "copied" beside it for a moment after a click. The
// button leaves room for the notice at its right, so that nothing moves.
void draw_copy_output(KestruneGui& gui, Frame& frame) {
    constexpr const char* button = "Copy output";
    constexpr std::string_view notice = "copied";
    const double now = ImGui::GetTime();
    const ImGuiStyle& style = ImGui::GetStyle();
    const float room = style.ItemSpacing.x + ImGui::CalcTextSize(notice.data(), notice.data() + notice.size()).x;
    const float least = ImGui::CalcTextSize(button).x + 2.0f * style.FramePadding.x;
    const float width = std::max(ImGui::GetContentRegionAvail().x - room, least);
    if (ImGui::Button(button, ImVec2(width, 0.0f))) gui.click_copy_output(frame, now);
    if (gui.focus.has(FocusPlace::CopyOutput)) draw_focus_ring(frame.pixels_per_point);
    if (gui.shows_copied(now)) {
        frame.note_motion();  // the frames go on until the notice is gone, on time
        ImGui::SameLine();
        label(notice, frame);
    }
}

// On the left, above the bottom panel: the status line, Start or Stop,
// "Copy output" while the pane has lines or a problem is shown, the problem,
// and what the running edge knows. Returns the width it was drawn
// with, in pixels.
float draw_side_panel(KestruneGui& gui, Frame& frame, ImVec2 pos, ImVec2 avail) {
    const float width =
        std::min(std::max(gui.panels.side_width, side_panel_min_width) * frame.pixels_per_point, avail.x);
    ImGui::SetNextWindowPos(pos);
    ImGui::SetNextWindowSize(ImVec2(width, avail.y));
    ImGui::Begin("config", nullptr, panel_flags);

    // The status line comes first but is written after the buttons, so that a
    // click shows the status it set in this same frame.
    const ImVec2 status_pos = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(0.0f, ImGui::GetTextLineHeight()));
    const float slot_top = ImGui::GetCursorScreenPos().y;
    take_key_presses(gui, frame, ImGui::GetTime());
    const auto start_stop_ring = [&] {
        if (gui.focus.has(FocusPlace::StartStop)) draw_focus_ring(frame.pixels_per_point);
    };
    if (gui.status == Status::Stopped) {
        if (panel_button("Start"))
            gui.click_start();
        else
            start_stop_ring();
    }
    if (gui.status == Status::Running) {
        if (panel_button("Stop"))
            gui.click_stop();
        else
            start_stop_ring();
    }
    if (!gui.output_lines.empty() || gui.problem) {
        // Below the place of Start and Stop, also while neither is shown: a
        // click meant for it never lands on Start.
        if (ImGui::GetCursorScreenPos().y == slot_top) ImGui::Dummy(ImVec2(0.0f, ImGui::GetFrameHeight()));
        draw_copy_output(gui, frame);
    }
    // Below the buttons, which so keep their place when it comes and goes.
    if (gui.problem) draw_problem(gui.problem->text, frame);
    if (gui.edge_view) {
        if (ImGui::GetCursorScreenPos().y == slot_top) ImGui::Dummy(ImVec2(0.0f, ImGui::GetFrameHeight()));
        const auto now =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
        draw_edge_view(*gui.edge_view, gui.problem ? &*gui.problem : nullptr, now.count(), frame);
    }
    ImGui::SetCursorScreenPos(status_pos);
    label("Status: " + std::string(status_text(gui.status)), frame);

    ImGui::End();
    return width;
}

// The rest: the edge's output lines in a scroll area that fills the panel.
void draw_central_panel(const KestruneGui& gui, Frame& frame, ImVec2 pos, ImVec2 size) {
    ImGui::SetNextWindowPos(pos);
    ImGui::SetNextWindowSize(size);
    ImGui::Begin("central", nullptr, panel_flags);
    ImGui::BeginChild("output", ImVec2(0.0f, 0.0f), false, ImGuiWindowFlags_HorizontalScrollbar);
    // The edge's lines as the worker made them fit to draw, with a thin line
    // where a run begins.
    const auto marks = gui.runs.positions(gui.output_lines.size());
    auto mark = marks.begin();
    std::size_t index = 0;
    for (const auto& line : gui.output_lines) {
        if (mark != marks.end() && *mark == index) {
            ImGui::Separator();
            ++mark;
        }
        const bool drawn_apart = index < gui.output_drawn.size() && !gui.output_drawn[index].empty();
        label(drawn_apart ? gui.output_drawn[index] : line, frame);
        ++index;
    }
    if (mark != marks.end()) ImGui::Separator();  // a new run, no line of it yet
    // Stick to the bottom: follow new lines only while the view is at the end.
    if (ImGui::GetScrollY() >= ImGui::GetScrollMaxY()) ImGui::SetScrollHereY(1.0f);
    ImGui::EndChild();
    ImGui::End();
}

// A thin window over the side panel's right edge that drags the edge. Drawn
// last so that it lies above both panels it separates.
void draw_side_edge(PanelMemory& panels, const Frame& frame, ImVec2 area_pos, float area_height, float side_width) {
    const float half = edge_half_width * frame.pixels_per_point;
    const float edge_x = area_pos.x + side_width;
    ImGui::SetNextWindowPos(ImVec2(edge_x - half, area_pos.y));
    ImGui::SetNextWindowSize(ImVec2(2.0f * half, area_height));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin("##config_edge", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoFocusOnAppearing);
    ImGui::InvisibleButton("edge", ImVec2(2.0f * half, area_height));
    const bool active = ImGui::IsItemActive();
    if (active || ImGui::IsItemHovered()) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
        ImGui::GetWindowDrawList()->AddLine(
            ImVec2(edge_x, area_pos.y), ImVec2(edge_x, area_pos.y + area_height),
            ImGui::GetColorU32(active ? ImGuiCol_SeparatorActive : ImGuiCol_SeparatorHovered), frame.pixels_per_point);
    }
    const ImGuiIO& io = ImGui::GetIO();
    if (ImGui::IsItemActivated()) panels.edge_grab = io.MousePos.x - edge_x;
    if (active && panels.edge_grab) {
        const float width = (io.MousePos.x - *panels.edge_grab - area_pos.x) / frame.pixels_per_point;
        panels.side_width = std::max(width, side_panel_min_width);
    } else {
        panels.edge_grab.reset();
    }
    ImGui::End();
    ImGui::PopStyleVar(2);
}

}  // namespace

void draw_window(KestruneGui& gui, Frame& frame) {
    // Panel sizes are ours alone: no default minimum of 32 pixels.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1.0f, 1.0f));
    const float bottom_height = draw_bottom_panel(gui, frame);

    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const ImVec2 area_pos = viewport->WorkPos;
    const ImVec2 area_size(viewport->WorkSize.x, std::max(viewport->WorkSize.y - bottom_height, 1.0f));
    const float side_width = draw_side_panel(gui, frame, area_pos, area_size);
    draw_central_panel(gui, frame, ImVec2(area_pos.x + side_width, area_pos.y),
                       ImVec2(std::max(area_size.x - side_width, 1.0f), area_size.y));
    draw_side_edge(gui.panels, frame, area_pos, area_size.y, side_width);
    ImGui::PopStyleVar();
}

}  // namespace kestrune_gui
