#pragma once
// One launch of a windowed program under the suite's Xvfb, in a fresh working
// directory: when its first frame shows, what it costs while it runs, its
// side-panel button, and how long closing it takes.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "fixtures/app_process.hpp"
#include "window_probe.hpp"
#include "fixtures/display/xvfb_session.hpp"

namespace kestrune_bench {

struct WindowProgram {
    std::string name;
    std::filesystem::path path;
    std::string title;
    std::map<std::string, std::optional<std::string>> env;
};

class WindowSession {
public:
    // `prepare` fills the working directory before the program starts.
    WindowSession(const kestrune_test::XvfbSession& x, const WindowProgram& program,
                  const std::function<void(const std::filesystem::path&)>& prepare = {});
    WindowSession(const WindowSession&) = delete;
    WindowSession& operator=(const WindowSession&) = delete;

    // Milliseconds from the launch to the first frame's pixels on the screen:
    // the window is shown and a pixel of ImGui's window background is in it.
    std::optional<double> wait_first_frame(std::chrono::milliseconds timeout);
    // Milliseconds from the launch until the window was mapped (after wait_first_frame).
    double shown_ms() const { return shown_ms_; }

    pid_t pid() const { return app_->pid(); }
    const std::filesystem::path& dir() const { return dir_.path(); }
    kestrune_test::AppProcess& app() { return *app_; }
    const WindowProbe& probe() const { return probe_; }
    unsigned long window() const { return window_; }

    // The side panel's button as it is now.
    std::optional<Rect> button() const;
    // How many bright (text) pixels the button holds: tells Start from Stop.
    std::optional<int> button_text_pixels() const;
    bool click_button();

    // Asks the window to close; milliseconds until the program (and the process
    // `also_gone`, if given) no longer runs. None when that takes over `limit`.
    std::optional<double> close(std::optional<pid_t> also_gone, std::chrono::milliseconds limit);

private:
    const kestrune_test::XvfbSession& x_;
    WindowProbe probe_;
    std::string title_;
    kestrune_test::TempDir dir_{"kestrune-bench-window"};
    std::chrono::steady_clock::time_point launched_;
    std::optional<kestrune_test::AppProcess> app_;
    unsigned long window_ = 0;
    double shown_ms_ = 0;
};

}  // namespace kestrune_bench
