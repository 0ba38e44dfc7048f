// The baseline for the window-at-rest benchmark: a bare ImGui window built the
// same way as the main window (the same runner, frame pacing and fonts) that
// draws one window over the whole viewport with one label, at the full rate at
// all times (the runner's default), as every window drew before it could rest.
#include <imgui.h>

#include "main/window/frame.hpp"
#include "main/native/runner.hpp"

int main() {
    const kestrune_gui::WindowSystem window_system;
    const auto error = kestrune_gui::run_window(
        window_system, {
                           .title = "Bare ImGui window",
                           .update =
                               [](kestrune_gui::Frame& frame) {
                                   const ImGuiViewport* viewport = ImGui::GetMainViewport();
                                   ImGui::SetNextWindowPos(viewport->WorkPos);
                                   ImGui::SetNextWindowSize(viewport->WorkSize);
                                   ImGui::Begin("bare", nullptr,
                                                ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
                                   ImGui::TextUnformatted("0.1.0");
                                   ImGui::End();
                                   frame.request_repaint();
                               },
                           .on_exit = [] {},
                       });
    return error ? 1 : 0;
}
