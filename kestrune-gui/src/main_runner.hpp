#pragma once
#include <functional>
#include <optional>
#include <string>

namespace kestrune_gui {

struct KestruneGui;
struct Frame;

// What the frame loop runs: a title, the per-frame work and the exit hook.
struct WindowApp {
    std::string title;
    std::function<void(Frame&)> update;
    std::function<void()> on_exit;
};

// Opens a window titled app.title with ImGui on OpenGL 3, runs frames on this
// thread until the window is closed, calls app.on_exit() and releases the
// window. Returns the reason when the window or its drawing context cannot be
// created (on_exit is not called then).
std::optional<std::string> run_window(const WindowApp& app);

// run_window for the main window, titled with gui.name().
std::optional<std::string> run_native(KestruneGui& gui);

}  // namespace kestrune_gui
