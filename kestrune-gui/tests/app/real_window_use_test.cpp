// The real program in real windows under a private Xvfb, used as people use
// windows: keys start and stop the fake edge and copy the output, the first
// size fits a scaled screen, a second start shows itself, and a close shows
// at once, before the program shuts down.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/app_process.hpp"
#include "fixtures/edge/fake_edge_setup.hpp"
#include "fixtures/wait.hpp"
#include "fixtures/display/screen_text.hpp"
#include "fixtures/display/test_app_in_window.hpp"
#include "fixtures/display/window_pixels.hpp"
#include "fixtures/display/xvfb_session.hpp"

namespace kt = kestrune_test;
using namespace std::chrono_literals;

namespace {

using kt::eventually;

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// The topmost viewable top-level window, and the one with the keyboard's focus.
std::pair<Window, Window> top_and_focus(Display* d) {
    Window root = 0, parent = 0, *children = nullptr, top = 0, focus = 0;
    unsigned int n = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
        for (unsigned int i = 0; i < n; ++i) {  // bottom to top
            XWindowAttributes a;
            if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable) top = children[i];
        }
        XFree(children);
    }
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    return {top, focus};
}

std::vector<kt::Rect> buttons(const kt::XvfbSession& x, unsigned long window) {
    const auto p = kt::grab_window(x.display(), window);
    return p ? kt::find_buttons(*p) : std::vector<kt::Rect>{};
}

// Pixels of the focus ring's colour (ImGui's NavHighlight) in the side panel.
int ring_pixels(const kt::XvfbSession& x, unsigned long window) {
    const auto p = kt::grab_window_area(x.display(), window, 0, 0, 200, 300);
    int n = 0;
    if (p)
        for (unsigned long rgb : p->rgb) n += rgb == 0x4296FA;
    return n;
}

std::optional<pid_t> running_edge(const std::filesystem::path& dir) {
    for (pid_t pid : kt::launched_edges(dir))
        if (kt::process_running(pid)) return pid;
    return std::nullopt;
}

TEST(RealWindowUse, KeysStartAndStopTheEdgeAndCopyTheOutput) {
    kt::XvfbSession x(1280, 800);
    ASSERT_TRUE(x.ok());
    kt::TempDir dir("kestrune-window-keys");
    std::filesystem::copy_file(KESTRUNE_FAKE_EDGE, dir.path() / "edge");
    std::ofstream(dir.path() / "fake-edge.script") << "out first line\\n\nout second line\\n\nhang\n";
    kt::AppProcess app(kt::test_app_in(dir.path(), x.display()));
    const auto window = x.find_window("Kestrune System", 60s);
    ASSERT_TRUE(window) << app.whereabouts();
    ASSERT_TRUE(eventually([&] { return buttons(x, *window).size() == 1; }, 20s)) << "no Start button";
    // The pointer rests in the output pane, away from the buttons it would light.
    ASSERT_TRUE(x.move_pointer(*window, 700, 400));
    EXPECT_EQ(ring_pixels(x, *window), 0);

    ASSERT_TRUE(x.key("Tab"));
    EXPECT_TRUE(eventually([&] { return ring_pixels(x, *window) > 100; })) << "no focus ring after Tab";
    ASSERT_TRUE(x.key("space"));
    std::optional<pid_t> edge;
    ASSERT_TRUE(eventually([&] { return (edge = running_edge(dir.path())).has_value(); })) << app.stdout_text();
    // Running with lines: Stop, and "Copy output" below it.
    ASSERT_TRUE(eventually([&] { return buttons(x, *window).size() == 2; })) << app.stdout_text();

    EXPECT_EQ(x.clipboard_text(), std::nullopt);
    ASSERT_TRUE(x.key("ctrl+c"));
    EXPECT_TRUE(eventually([&] { return x.clipboard_text() == "first line\nsecond line"; }));

    // The focus stayed at the place of Start, now Stop: Enter stops the edge.
    ASSERT_TRUE(x.key("Return"));
    EXPECT_TRUE(eventually([&] { return !kt::process_running(*edge); })) << app.stdout_text();
    EXPECT_EQ(kt::count(app.stdout_text(), "recieved StopN2N"), 1u);

    ASSERT_TRUE(x.send_close(*window));
    EXPECT_EQ(app.wait_exit(10s), 0) << app.stderr_text();
    EXPECT_EQ(kt::count(app.stdout_text(), "recieved StartN2N"), 1u);
}

// On a screen of 1600x1000 scaled to 150% and 200% (Xft.dpi), the window's
// start size (1280x720 points) does not fit: it opens as large as the screen allows.
TEST(RealWindowUse, FirstSizeFitsAScaledScreen) {
    for (const int dpi : {144, 192}) {
        SCOPED_TRACE(dpi);
        kt::XvfbSession x(1600, 1000);
        ASSERT_TRUE(x.ok());
        // The screen's X resources, as xrdb sets them; held by a connection of
        // the test's own, as Xvfb resets the screen when its last client goes.
        DisplayPtr d(XOpenDisplay(x.display().c_str()));
        ASSERT_TRUE(d);
        const std::string resources = "Xft.dpi:\t" + std::to_string(dpi) + "\n";
        XChangeProperty(d.get(), DefaultRootWindow(d.get()), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(resources.data()), static_cast<int>(resources.size()));
        XSync(d.get(), False);
        kt::TempDir dir("kestrune-window-scaled");
        kt::AppProcess app(kt::test_app_in(dir.path(), x.display()));
        const auto window = x.find_window("Kestrune System", 60s);
        ASSERT_TRUE(window) << app.whereabouts();
        const auto g = x.viewable_geometry(*window);
        ASSERT_TRUE(g);
        RecordProperty("window_at_" + std::to_string(dpi) + "_dpi",
                       std::to_string(g->width) + "x" + std::to_string(g->height) + "+" + std::to_string(g->x) + "+" +
                           std::to_string(g->y));
        EXPECT_GE(g->x, 0);
        EXPECT_GE(g->y, 0);
        EXPECT_LE(g->x + g->width, 1600);
        EXPECT_LE(g->y + g->height, 1000);
        // As large as it may be: the scaled start size is larger than the screen.
        EXPECT_EQ(g->width, 1600);
        EXPECT_EQ(g->height, 1000);
        ASSERT_TRUE(x.send_close(*window));
        EXPECT_EQ(app.wait_exit(10s), 0) << app.stderr_text();
    }
}

// A second start in the folder of a running Kestrune whose window another
// covers: it brings that window to the front and gives it the keyboard, then
// ends with 101 and its report.
TEST(RealWindowUse, SecondStartBringsTheRunningWindowForward) {
    kt::XvfbSession x(1280, 800);
    ASSERT_TRUE(x.ok());
    kt::TempDir dir("kestrune-window-second");
    kt::AppProcess first(kt::test_app_in(dir.path(), x.display()));
    const auto window = x.find_window("Kestrune System", 60s);
    ASSERT_TRUE(window) << first.whereabouts();
    ASSERT_TRUE(eventually([&] { return buttons(x, *window).size() == 1; }, 20s));

    // Another program's window over the whole screen, with the keyboard.
    DisplayPtr d(XOpenDisplay(x.display().c_str()));
    ASSERT_TRUE(d);
    const Window cover = XCreateSimpleWindow(d.get(), DefaultRootWindow(d.get()), 0, 0, 1280, 800, 0, 0, 0);
    XMapRaised(d.get(), cover);
    XSync(d.get(), False);
    ASSERT_TRUE(eventually([&] {
        XSetInputFocus(d.get(), cover, RevertToParent, CurrentTime);
        return top_and_focus(d.get()) == std::make_pair(cover, cover);
    }));

    auto options = kt::test_app_in(dir.path(), x.display());
    options.capture_name = ".second";
    kt::AppProcess second(options);
    EXPECT_EQ(second.wait_exit(10s), 101);
    EXPECT_NE(second.stderr_text().find("in use by another process"), std::string::npos) << second.stderr_text();
    const auto [top, focus] = top_and_focus(d.get());
    EXPECT_EQ(top, *window) << "the running window is not on top";
    EXPECT_EQ(focus, *window) << "the running window has not the keyboard";

    ASSERT_TRUE(x.send_close(*window));
    EXPECT_EQ(first.wait_exit(10s), 0) << first.stderr_text();
}

// The outlined button of a message window: the rows with a light run of at
// least 40 pixels (no text has one) are its top and bottom edges.
std::optional<kt::Rect> outlined_button(const kt::Pixels& p) {
    std::optional<kt::Rect> found;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0, run = 0; x < p.width; ++x) {
            run = kt::bright(p.at(x, y)) ? run + 1 : 0;
            if (run == 40) {
                if (!found) found = kt::Rect{x - 39, y, x - 39, y};
                found->bottom = y;
            }
            if (run >= 40 && found->top == y) found->right = x;
        }
    return found;
}

// Holds kestrune.log's lock as a running Kestrune does, without a window.
class LogLockHolder {
public:
    explicit LogLockHolder(const std::filesystem::path& log)
        : fd_(::open(log.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644)) {}
    ~LogLockHolder() {
        if (fd_ >= 0) ::close(fd_);
    }
    LogLockHolder(const LogLockHolder&) = delete;
    LogLockHolder& operator=(const LogLockHolder&) = delete;
    bool locked() const { return fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }

private:
    int fd_;
};

// A second start whose running Kestrune has no window to bring forward shows
// its report in a message window of its own, and ends with 101 once that is
// closed, by its close or by its button.
TEST(RealWindowUse, SecondStartWithoutRunningWindowShowsTheReport) {
    enum class Close { ByTheWindowsClose, ByItsButton };
    for (const auto how : {Close::ByTheWindowsClose, Close::ByItsButton}) {
        SCOPED_TRACE(static_cast<int>(how));
        kt::XvfbSession x(1024, 768);
        ASSERT_TRUE(x.ok());
        kt::TempDir dir("kestrune-window-report");
        const LogLockHolder first(dir.path() / "kestrune.log");
        ASSERT_TRUE(first.locked());
        kt::AppProcess second(kt::test_app_in(dir.path(), x.display()));
        const auto window = x.find_window("Kestrune System", 60s);
        ASSERT_TRUE(window) << second.whereabouts();
        EXPECT_TRUE(eventually([&] {
            return second.stderr_text().find("kestrune.log: it is in use by another process") != std::string::npos;
        })) << second.stderr_text();

        // The report and the button, as read on the screen (the lines joined).
        std::optional<kt::Rect> button;
        std::string text, label;
        EXPECT_TRUE(eventually([&] {
            const auto png = dir.path() / "report.png";
            const auto p = kt::grab_window(x.display(), *window);
            if (!p || !(button = outlined_button(*p)) || !x.screenshot(*window, png)) return false;
            text.clear();
            for (char c : kt::read_text(png, dir.path())) text += c == '\n' ? ' ' : c;
            label = kt::read_text(png, dir.path(),
                                  kt::Area{button->left + 2, button->top + 2, button->right - button->left - 3,
                                           button->bottom - button->top - 3});
            return text.find("in use by another process") != std::string::npos &&
                   text.find("Kestrune running in this folder") != std::string::npos &&
                   label.find("Close") != std::string::npos;
        })) << text
            << "\nbutton: " << label;
        ASSERT_TRUE(button) << "no button";
        EXPECT_EQ(second.wait_exit(0ms), std::nullopt) << "ended before its window was closed";

        if (how == Close::ByTheWindowsClose)
            ASSERT_TRUE(x.send_close(*window));
        else
            ASSERT_TRUE(x.click(*window, button->centre_x(), button->centre_y()));
        EXPECT_EQ(second.wait_exit(10s), 101) << second.stderr_text();
        EXPECT_EQ(second.stdout_text(), "");  // nothing was logged
    }
}

// The program in a window, running a fake edge that answers no goodbye and
// ignores SIGTERM, so that it ends only when killed (1.5 s after the ask):
// a close leaves it running for a while.
struct SlowEdgeWindow {
    kt::XvfbSession x{1280, 800};
    kt::TempDir dir;
    std::optional<kt::AppProcess> app;
    unsigned long window = 0;
    pid_t edge = 0;

    explicit SlowEdgeWindow(const char* name) : dir(name) {}

    // Starts the program and its edge; call inside ASSERT_NO_FATAL_FAILURE.
    void start() {
        ASSERT_TRUE(x.ok());
        std::filesystem::copy_file(KESTRUNE_FAKE_EDGE, dir.path() / "edge");
        std::ofstream(dir.path() / "fake-edge.script")
            << "ignore-term\ngoodbye-takes 600000\nmanage\nout waiting\\n\nhang\n";
        app.emplace(kt::test_app_in(dir.path(), x.display()));
        const auto found = x.find_window("Kestrune System", 60s);
        ASSERT_TRUE(found) << app->whereabouts();
        window = *found;
        std::vector<kt::Rect> shown;
        ASSERT_TRUE(eventually([&] { return (shown = buttons(x, window)).size() == 1; }, 20s));
        ASSERT_TRUE(x.click(window, shown[0].centre_x(), shown[0].centre_y()));
        ASSERT_TRUE(eventually([&] { return buttons(x, window).size() == 2; })) << app->stdout_text();
        const auto running = running_edge(dir.path());
        ASSERT_TRUE(running);
        edge = *running;
    }
};

// Closing with an edge that takes its time to end (it answers no goodbye and
// ignores SIGTERM, so that it ends only when killed, 1.5 s on): the window
// goes at once, while the edge still runs.
TEST(RealWindowUse, CloseHidesTheWindowAtOnce) {
    SlowEdgeWindow w("kestrune-window-close");
    ASSERT_NO_FATAL_FAILURE(w.start());

    const auto clicked = std::chrono::steady_clock::now();
    ASSERT_TRUE(w.x.send_close(w.window));
    ASSERT_TRUE(eventually([&] { return !w.x.viewable_geometry(w.window); }, 10s, 1ms));
    const auto hidden = std::chrono::steady_clock::now();
    EXPECT_TRUE(kt::process_running(w.edge)) << "the window went only with the edge";
    EXPECT_EQ(w.app->wait_exit(10s), 0) << w.app->stderr_text();
    const auto ended = std::chrono::steady_clock::now();
    const auto ms = [](auto d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
    RecordProperty("window_gone_ms", static_cast<int>(ms(hidden - clicked)));
    RecordProperty("process_ended_ms", static_cast<int>(ms(ended - clicked)));
    std::printf("window gone %lld ms, process ended %lld ms after the close\n",
                static_cast<long long>(ms(hidden - clicked)), static_cast<long long>(ms(ended - clicked)));
}

// The order of a close: the window is off the screen before "Shutting down"
// is logged, so before the worker is told to end the edge. A window that goes
// only as the program tears itself down is still mapped when the line shows.
TEST(RealWindowUse, CloseUnmapsTheWindowBeforeItShutsDown) {
    SlowEdgeWindow w("kestrune-window-close-order");
    ASSERT_NO_FATAL_FAILURE(w.start());

    const auto log = w.dir.path() / "kestrune.log";
    ASSERT_EQ(kt::read_file(log).find("Shutting down"), std::string::npos);
    ASSERT_TRUE(w.x.send_close(w.window));
    ASSERT_TRUE(eventually([&] { return kt::read_file(log).find("Shutting down") != std::string::npos; }, 10s, 1ms))
        << kt::read_file(log);
    // Read once: the line was written after the hide had reached the server.
    EXPECT_FALSE(w.x.viewable_geometry(w.window)) << "the window was still shown when the program shut down";
    EXPECT_TRUE(kt::process_running(w.edge));
    EXPECT_EQ(w.app->wait_exit(10s), 0) << w.app->stderr_text();
}

}  // namespace
