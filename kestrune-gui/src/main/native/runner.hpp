#pragma once
#include <functional>
#include <optional>
#include <string>

#include "build_config/frame_rates.hpp"
#include "build_config/frame_tally.hpp"

namespace kestrune_gui {

struct KestruneGui;
struct Frame;
class WindowControls;

// The program's connection to the window system. Made on the main thread
// before any other thread exists: X11 reads its input-method tables through
// stdio, which locks per character once a process has a second thread, and
// that alone made the first frame some 13 ms later. A failed connection is
// reported only when the window is to open, at the same point as any other
// window failure.
class WindowSystem {
public:
    WindowSystem();
    ~WindowSystem();
    WindowSystem(const WindowSystem&) = delete;
    WindowSystem& operator=(const WindowSystem&) = delete;

    // Why the connection failed; empty when it is up.
    const std::optional<std::string>& error() const { return error_; }

private:
    std::optional<std::string> error_;
};

// What the frame loop runs: a title, the per-frame work and the exit hook;
// what it takes in while the window cannot be seen; how it is woken; how
// often it draws.
struct WindowApp {
    std::string title;
    std::function<void(Frame&)> update;
    std::function<void()> on_exit;
    // When set: the window system ends the session (see watch_session_end).
    std::function<void()> on_session_end = {};
    // Instead of update while the window is iconified or hidden: no drawing.
    std::function<void()> take_unseen = {};
    // Given, once the window is open, a function that wakes the frame loop at
    // once and may be called from any thread; given an empty one before the
    // window closes.
    std::function<void(std::function<void()>)> set_waker = {};
    FrameRates rates = full_rate_always;
    // Told of each frame built and whether it was presented.
    FrameTally tally = {};
    // Around each update (or take_unseen): before it, with what may be done
    // to the window, and after it.
    std::function<void(WindowControls&)> before_pass = {};
    std::function<void()> after_pass = {};
};

// Opens a window titled app.title with ImGui on OpenGL 3, runs frames on this
// thread until the window is closed (or a close signal arrives, see
// close_signals.hpp), calls app.on_exit() and releases the window. Frames
// come at the full rate while anything moves and at app.rates' idle rate once
// nothing has for a while. Unless app.rates says otherwise, a frame is
// rendered and swapped only when its picture differs from the one on the
// screen, or the window system asks for it to be drawn again (exposed,
// resized, restored). Returns the reason when the window or its drawing
// context cannot be created (on_exit is not called then).
std::optional<std::string> run_window(const WindowSystem& system, const WindowApp& app);

// run_window for the main window, titled with gui.name(), woken by the
// worker's reports, at main_window_frame_rates().
std::optional<std::string> run_native(const WindowSystem& system, KestruneGui& gui,
                                      std::function<void()> on_session_end);

}  // namespace kestrune_gui
