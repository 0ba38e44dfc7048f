/*
 * Draws one undecorated ImGui window over the viewport's work area: the status, a button that fits
 * it, then the output lines.
 */
#include "main_draw.hpp"

#include <imgui.h>

#include <string>

#include "main_gui.hpp"

namespace kestrune_gui {

void draw_window(KestruneGui& gui) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->WorkPos);
    ImGui::SetNextWindowSize(viewport->WorkSize);
    ImGui::Begin("config", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
    const std::string status_line = "Status: " + std::string(status_text(gui.status));
    ImGui::TextUnformatted(status_line.c_str());
    // The status is read again for the Stop test, so a change made by click_start already counts
    // in this frame.
    if (gui.status == Status::Stopped && ImGui::Button("Start", ImVec2(-1, 0))) gui.click_start();
    if (gui.status == Status::Running && ImGui::Button("Stop", ImVec2(-1, 0))) gui.click_stop();
    // Passing both ends draws the line without needing a terminating null.
    for (const auto& line : gui.output_lines) ImGui::TextUnformatted(line.data(), line.data() + line.size());
    ImGui::End();
}

}  // namespace kestrune_gui
