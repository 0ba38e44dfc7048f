#pragma once
// Looks at windows on an X display the way a person sees them: which window
// is shown, and what its pixels are.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/display/window_pixels.hpp"

namespace kestrune_bench {

// ImGui's dark window background as it lands on the black clear colour.
inline constexpr unsigned long imgui_window_background = 0x0E0E0E;
// A point that lies on a window background in both the main window (side
// panel) and the bare window.
inline constexpr int background_probe_x = 100, background_probe_y = 300;

using kestrune_test::find_button;
using kestrune_test::Pixels;
using kestrune_test::Rect;

class WindowProbe {
public:
    explicit WindowProbe(const std::string& display);
    ~WindowProbe();
    WindowProbe(const WindowProbe&) = delete;
    WindowProbe& operator=(const WindowProbe&) = delete;

    bool ok() const { return display_ != nullptr; }
    // The shown top-level window titled exactly `title`, now.
    std::optional<unsigned long> find(const std::string& title) const;
    // Waits until such a window is shown: sleeps on the X connection between
    // the server's notes of new windows, so that waiting costs the program
    // under test no CPU.
    std::optional<unsigned long> wait_shown(const std::string& title, std::chrono::steady_clock::time_point deadline);
    // One pixel of the window; none while the window cannot be read.
    std::optional<unsigned long> pixel(unsigned long window, int x, int y) const;
    // The pixels of the window's top-left part of this size (less if the window is smaller).
    std::optional<Pixels> grab(unsigned long window, int width, int height) const;
    // The pixels of the window's part of this size from (x, y).
    std::optional<Pixels> grab(unsigned long window, int x, int y, int width, int height) const;

    // Moves the pointer to (x, y) in the window.
    bool move_pointer(unsigned long window, int x, int y) const;
    // A primary button press and release at once, delivered to the window as
    // the server delivers them, with no helper program in between: the moment
    // this returns is the moment of the click. The pointer must be there.
    bool click(unsigned long window, int x, int y) const;

private:
    struct DisplayCloser {
        void operator()(void* display) const;
    };
    std::unique_ptr<void, DisplayCloser> owner_;
    void* display_ = nullptr;
};

}  // namespace kestrune_bench
