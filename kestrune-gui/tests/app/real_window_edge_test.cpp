// The real program in a real window under a private Xvfb, with the fake edge
// in its working directory: Start runs the edge and its lines show, Stop ends
// it, and closing the window (or killing the program) leaves no edge behind.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fixtures/app_process.hpp"
#include "fixtures/edge/fake_edge_setup.hpp"
#include "fixtures/process_uid.hpp"
#include "fixtures/wait.hpp"
#include "fixtures/display/test_app_in_window.hpp"
#include "fixtures/display/window_pixels.hpp"
#include "fixtures/display/xvfb_session.hpp"

namespace kt = kestrune_test;
using namespace std::chrono_literals;

namespace {

using kt::bright;
using kt::count;
using kt::eventually;
using kt::find_button;
using kt::Pixels;
using kt::Rect;

std::optional<Pixels> grab(const kt::XvfbSession& x, unsigned long window) {
    return kt::grab_window(x.display(), window);
}

// Rows of text in the output pane: bands of rows holding light pixels.
int text_rows(const Pixels& p, int pane_left) {
    int bands = 0;
    bool in_band = false;
    for (int y = 0; y < p.height - 40; ++y) {
        bool any = false;
        for (int x = pane_left; x < p.width - 20 && !any; ++x) any = bright(p.at(x, y));
        if (any && !in_band) ++bands;
        in_band = any;
    }
    return bands;
}

struct EdgeApp {
    kt::XvfbSession x{1280, 800};
    kt::TempDir dir{"kestrune-window-edge"};
    std::optional<kt::AppProcess> app;
    unsigned long window = 0;

    void launch(const std::string& script =
                    "out first line from the edge\\n\nout second line\\n\n"
                    "out third line\\n\nhang\n",
                const std::map<std::string, std::optional<std::string>>& more_env = {}) {
        ASSERT_TRUE(x.ok());
        std::filesystem::copy_file(KESTRUNE_FAKE_EDGE, dir.path() / "edge");
        std::ofstream(dir.path() / "fake-edge.script") << script;
        kt::Environment env{{"KESTRUNE_TEST_KEY", "wndkeyxyz"}};
        env.insert(more_env.begin(), more_env.end());
        app.emplace(kt::test_app_in(dir.path(), x.display(), env));
        const auto w = x.find_window("Kestrune System", 60s);
        ASSERT_TRUE(w) << app->whereabouts();
        window = *w;
    }
    std::optional<Rect> button() const {
        const auto p = grab(x, window);
        return p ? find_button(*p) : std::nullopt;
    }
    // How many text pixels the button holds: tells Start from Stop. None while no button is shown.
    std::optional<int> button_text_pixels() const {
        const auto p = grab(x, window);
        const auto b = p ? find_button(*p) : std::nullopt;
        if (!b) return std::nullopt;
        int n = 0;
        for (int y = b->top; y <= b->bottom; ++y)
            for (int x = b->left; x <= b->right; ++x) n += bright(p->at(x, y));
        return n;
    }
    // Clicks the button, then moves the pointer off it so that it is drawn unhovered again.
    bool click_button() const {
        const auto b = button();
        return b && x.click(window, b->centre_x(), b->centre_y()) && x.move_pointer(window, 700, 400);
    }
    // The pid of each edge launched so far.
    std::vector<pid_t> edges() const { return kt::launched_edges(dir.path()); }
    std::optional<pid_t> wait_new_edge(std::size_t known) const {
        if (!eventually([&] { return edges().size() > known; }, 10s)) return std::nullopt;
        for (pid_t pid : edges()) {
            if (kt::process_running(pid)) return pid;
        }
        return std::nullopt;
    }
};

TEST(RealWindowEdge, StartShowsTheLinesStopEndsTheEdgeClosingLeavesNone) {
    EdgeApp e;
    ASSERT_NO_FATAL_FAILURE(e.launch());
    const std::filesystem::path artifacts(KESTRUNE_ARTIFACT_DIR);
    std::filesystem::create_directories(artifacts);

    std::optional<Rect> start;
    ASSERT_TRUE(eventually([&] { return (start = e.button()).has_value(); }, 10s));
    const int pane_left = start->right + 24;
    ASSERT_EQ(text_rows(*grab(e.x, e.window), pane_left), 0);

    ASSERT_TRUE(e.x.click(e.window, start->centre_x(), start->centre_y()));
    const auto first = e.wait_new_edge(0);
    ASSERT_TRUE(first) << e.app->stdout_text();
    EXPECT_TRUE(eventually([&] { return text_rows(*grab(e.x, e.window), pane_left) == 3; }, 10s));
    EXPECT_TRUE(e.x.screenshot(e.window, artifacts / "edge-running.png"));

    // Running: the Stop button in the same place.
    std::optional<Rect> stop;
    ASSERT_TRUE(eventually([&] { return (stop = e.button()).has_value(); }, 10s));
    ASSERT_TRUE(e.x.click(e.window, stop->centre_x(), stop->centre_y()));
    EXPECT_TRUE(eventually([&] { return !kt::process_running(*first); }, 10s));
    // Stopped again: Start is back and the lines stay.
    ASSERT_TRUE(eventually([&] { return (start = e.button()).has_value(); }, 10s));
    EXPECT_EQ(text_rows(*grab(e.x, e.window), pane_left), 3);
    EXPECT_TRUE(e.x.screenshot(e.window, artifacts / "edge-stopped.png"));

    ASSERT_TRUE(e.x.click(e.window, start->centre_x(), start->centre_y()));
    const auto second = e.wait_new_edge(1);
    ASSERT_TRUE(second);
    EXPECT_TRUE(eventually([&] { return text_rows(*grab(e.x, e.window), pane_left) == 6; }, 10s));

    ASSERT_TRUE(e.x.send_close(e.window));
    EXPECT_EQ(e.app->wait_exit(10s), 0) << e.app->stderr_text();
    EXPECT_TRUE(eventually([&] { return !kt::process_running(*second); }));
    const auto out = e.app->stdout_text();
    EXPECT_EQ(count(out, "recieved StartN2N"), 2u) << out;
    EXPECT_EQ(count(out, "recieved StopN2N"), 1u);
    EXPECT_EQ(count(out, "starting n2n\n"), 2u);
    EXPECT_EQ(count(out, "no more lines from n2n\n"), 1u);  // none for the edge ended by the close
    EXPECT_EQ(out.find("wndkeyxyz"), std::string::npos);
    EXPECT_EQ(e.app->stderr_text().find("wndkeyxyz"), std::string::npos);
    EXPECT_EQ(kt::read_file(e.dir.path() / "kestrune.log").find("wndkeyxyz"), std::string::npos);
}

// However much the edge prints at once, or how fast, the window learns that it
// started (Stop is shown) and, after Stop, that it stopped (Start is back).
TEST(RealWindowEdge, StartedAndStoppedGetThroughAFloodOfLines) {
    EdgeApp e;
    ASSERT_NO_FATAL_FAILURE(e.launch());
    std::optional<int> start_look;
    ASSERT_TRUE(eventually([&] { return (start_look = e.button_text_pixels()).has_value(); }, 10s));
    const std::vector<std::pair<std::string, std::string>> floods = {
        {"300 lines at once", "lines 300 burst line \nhang\n"},
        {"1,000 lines at once", "lines 1000 burst line \nhang\n"},
        {"100,000 lines at once", "lines 100000 burst line \nhang\n"},
        {"1,000 lines a second", "paced 1000 steady line \n"},
    };
    std::size_t launched = 0;
    for (const auto& [what, script] : floods) {
        SCOPED_TRACE(what);
        std::ofstream(e.dir.path() / "fake-edge.script") << script;
        ASSERT_TRUE(e.click_button());
        const auto edge = e.wait_new_edge(launched++);
        ASSERT_TRUE(edge);
        EXPECT_TRUE(eventually(
            [&] {
                const auto look = e.button_text_pixels();
                return look && *look != *start_look;
            },
            30s, 250ms))
            << "no Stop button";
        ASSERT_TRUE(e.click_button());
        EXPECT_TRUE(eventually([&] { return e.button_text_pixels() == start_look; }, 30s, 250ms)) << "no Start button";
        EXPECT_FALSE(kt::process_running(*edge));
        if (e.button_text_pixels() != start_look) break;
    }
    ASSERT_TRUE(e.x.send_close(e.window));
    EXPECT_EQ(e.app->wait_exit(10s), 0) << e.app->stderr_text();
}

// The window at rest draws only when something wakes it; here it would draw
// its next frame of its own only after an hour. Still, a click on Start and
// on Stop works, and each line the edge prints shows: the worker's report
// wakes the window.
TEST(RealWindowEdge, AtRestAClickWorksAndAReportShows) {
    constexpr auto rest = 1200ms;  // well past the quiet time
    EdgeApp e;
    ASSERT_EQ(::mkfifo((e.dir.path() / "edge-lines").c_str(), 0600), 0);
    ASSERT_NO_FATAL_FAILURE(e.launch("relay edge-lines\n", {{"KESTRUNE_TEST_IDLE_PERIOD_MS", "3600000"}}));
    std::optional<int> start_look;
    ASSERT_TRUE(eventually([&] { return (start_look = e.button_text_pixels()).has_value(); }, 10s));
    const auto start = e.button();
    ASSERT_TRUE(start);
    ASSERT_TRUE(e.x.move_pointer(e.window, 700, 400));
    std::this_thread::sleep_for(rest);

    ASSERT_TRUE(e.click_button()) << "Start, clicked at rest";
    ASSERT_TRUE(e.wait_new_edge(0));
    ASSERT_TRUE(eventually(
        [&] {
            const auto look = e.button_text_pixels();
            return look && *look != *start_look;
        },
        10s))
        << "no Stop";
    int lines = -1;
    ASSERT_TRUE(eventually(
        [&] {  // once the edge reads the pipe
            lines = ::open((e.dir.path() / "edge-lines").c_str(), O_WRONLY | O_NONBLOCK);
            return lines >= 0;
        },
        10s));

    // Where each new line of the output pane begins.
    const auto strip = [&] { return kt::grab_window_area(e.x.display(), e.window, start->right + 12, 0, 24, 600); };
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE("line " + std::to_string(i));
        std::this_thread::sleep_for(rest);
        const auto before = strip();
        ASSERT_TRUE(before);
        const std::string line = "WWW line at rest " + std::to_string(i) + "\n";
        ASSERT_EQ(::write(lines, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        EXPECT_TRUE(eventually(
            [&] {
                const auto now = strip();
                return now && now->rgb != before->rgb;
            },
            10s, 5ms))
            << "the line printed at rest never showed";
    }

    std::this_thread::sleep_for(rest);
    ASSERT_TRUE(e.click_button()) << "Stop, clicked at rest";
    EXPECT_TRUE(eventually([&] { return e.button_text_pixels() == start_look; }, 10s)) << "no Start";
    ::close(lines);
    ASSERT_TRUE(e.x.send_close(e.window));
    EXPECT_EQ(e.app->wait_exit(10s), 0) << e.app->stderr_text();
}

// The frames the test program built, from its tally: how many, and how many
// of them were presented.
struct FrameTally {
    std::size_t built = 0, presented = 0;
    // Built frames at the end, after the last one presented.
    std::size_t unchanged_since = 0;
};

FrameTally read_tally(const std::filesystem::path& file) {
    const std::string marks = kt::read_file(file);
    FrameTally t;
    t.built = marks.size();
    t.presented = static_cast<std::size_t>(std::count(marks.begin(), marks.end(), 'P'));
    const auto last = marks.rfind('P');
    t.unchanged_since = last == std::string::npos ? marks.size() : marks.size() - last - 1;
    return t;
}

// Takes the window off the screen and shows it again, as the window system
// does to a window that was covered or minimised: its pixels are gone.
bool hide_and_show(const std::string& display, unsigned long window) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return false;
    XUnmapWindow(d, window);
    XSync(d, False);
    XMapWindow(d, window);
    XSync(d, False);
    XCloseDisplay(d);
    return true;
}

// At rest the window builds frames (here 50 a second) and presents none of
// them while its picture stays the same; a line the edge prints changes the
// picture and is presented, and so is the whole window when the window system
// shows it again. Counted from the test program's frame tally.
TEST(RealWindowEdge, AtRestOnlyAChangedPictureIsPresented) {
    constexpr std::size_t rest_frames = 100;
    EdgeApp e;
    ASSERT_EQ(::mkfifo((e.dir.path() / "edge-lines").c_str(), 0600), 0);
    const auto tally_file = e.dir.path() / "frames";
    const auto tally = [&] { return read_tally(tally_file); };
    ASSERT_NO_FATAL_FAILURE(e.launch("relay edge-lines\n", {{"KESTRUNE_TEST_IDLE_PERIOD_MS", "20"},
                                                            {"KESTRUNE_TEST_FRAME_TALLY", tally_file.string()}}));
    std::optional<int> start_look;
    ASSERT_TRUE(eventually([&] { return (start_look = e.button_text_pixels()).has_value(); }, 10s));
    ASSERT_TRUE(e.click_button()) << "Start";
    ASSERT_TRUE(e.wait_new_edge(0));
    ASSERT_TRUE(eventually(
        [&] {
            const auto look = e.button_text_pixels();
            return look && *look != *start_look;
        },
        10s))
        << "no Stop";
    int lines = -1;
    ASSERT_TRUE(eventually(
        [&] {
            lines = ::open((e.dir.path() / "edge-lines").c_str(), O_WRONLY | O_NONBLOCK);
            return lines >= 0;
        },
        10s));
    const auto button = e.button();
    ASSERT_TRUE(button);
    const auto strip = [&] { return kt::grab_window_area(e.x.display(), e.window, button->right + 12, 0, 24, 600); };
    // The view of the edge below the button ("Edge: not answering": this edge
    // has no management port) comes a second after the start; then nothing changes.
    ASSERT_TRUE(eventually(
        [&] {
            const auto below = kt::grab_window_area(e.x.display(), e.window, 0, button->bottom + 4, button->right, 200);
            return below && std::any_of(below->rgb.begin(), below->rgb.end(), bright);
        },
        20s))
        << "no view of the edge";

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Settled: the pointer off the button, and the frames after it drew nothing new.
        ASSERT_TRUE(eventually([&] { return tally().unchanged_since >= 10; }, 30s))
            << "the frames at rest never stop being presented";
        const FrameTally rested = tally();
        ASSERT_TRUE(eventually([&] { return tally().built >= rested.built + rest_frames; }, 60s));
        const FrameTally later = tally();
        EXPECT_EQ(later.presented, rested.presented)
            << "of " << later.built - rested.built << " frames at rest with nothing new, some were presented";

        const auto before = strip();
        ASSERT_TRUE(before);
        const std::string line = "WWW line at rest " + std::to_string(round) + "\n";
        ASSERT_EQ(::write(lines, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        EXPECT_TRUE(eventually(
            [&] {
                const auto now = strip();
                return now && now->rgb != before->rgb;
            },
            10s, 5ms))
            << "the line printed at rest never showed";
        // The tally is written just after the swap: on a loaded machine the
        // pixels can be seen first.
        EXPECT_TRUE(eventually([&] { return tally().presented > later.presented; }, 10s))
            << "the line is on the screen without a frame presented";
    }

    // Shown again by the window system with nothing new to draw: drawn anew.
    ASSERT_TRUE(eventually([&] { return tally().unchanged_since >= 10; }, 30s));
    const FrameTally hidden = tally();
    ASSERT_TRUE(hide_and_show(e.x.display(), e.window));
    EXPECT_TRUE(eventually([&] { return tally().presented > hidden.presented; }, 10s))
        << "shown again, the window was not drawn";
    EXPECT_TRUE(eventually([&] { return e.button_text_pixels() != std::nullopt; }, 10s))
        << "shown again, the window shows no button";

    ::close(lines);
    ASSERT_TRUE(e.x.send_close(e.window));
    EXPECT_EQ(e.app->wait_exit(10s), 0) << e.app->stderr_text();
}

struct Ending {
    const char* name;
    std::function<void(EdgeApp&)> end;
    int status;  // the exit status, or -signal
    bool clean;  // closed as by the close button: the log is complete
};

// However the program ends, the edge (here one that drops its privileges, as
// the real edge does, and leaves a child behind) goes with it; every ending
// that can be caught closes the window as its close button does.
TEST(RealWindowEdge, EveryEndingLeavesNoEdge) {
    const auto signal = [](int s) { return [s](EdgeApp& e) { e.app->kill(s); }; };
    const Ending endings[] = {
        {"window closed", [](EdgeApp& e) { e.x.send_close(e.window); }, 0, true},
        {"SIGTERM", signal(SIGTERM), 0, true},
        {"SIGINT", signal(SIGINT), 0, true},
        {"SIGHUP", signal(SIGHUP), 0, true},
        {"X server gone", [](EdgeApp& e) { e.x.stop(); }, 0, true},
        {"SIGKILL", signal(SIGKILL), -SIGKILL, false},
        {"SIGSEGV", signal(SIGSEGV), -SIGSEGV, false},
        {"abort", signal(SIGABRT), -SIGABRT, false},
    };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.name);
        EdgeApp e;
        ASSERT_NO_FATAL_FAILURE(e.launch("out hello\\n\nleave-child kid.pid\ndrop-privileges\nhang\n"));
        std::optional<Rect> start;
        ASSERT_TRUE(eventually([&] { return (start = e.button()).has_value(); }, 10s));
        ASSERT_TRUE(e.x.click(e.window, start->centre_x(), start->centre_y()));
        const auto edge = e.wait_new_edge(0);
        ASSERT_TRUE(edge);
        ASSERT_TRUE(eventually([&] { return std::filesystem::exists(e.dir.path() / "kid.pid"); }));
        ASSERT_TRUE(eventually([&] { return kt::process_uid(*edge) == 65534u; })) << "the edge kept its privileges";
        pid_t kid = 0;
        std::ifstream(e.dir.path() / "kid.pid") >> kid;

        ending.end(e);
        EXPECT_EQ(e.app->wait_exit(10s), ending.status) << e.app->stderr_text();
        EXPECT_TRUE(eventually([&] { return !kt::process_running(*edge) && !kt::process_running(kid); }));
        const auto log = kt::read_file(e.dir.path() / "kestrune.log");
        EXPECT_EQ(count(log, "Shutting down"), ending.clean ? 1u : 0u) << log;
        EXPECT_EQ(count(log, "worker thread closed"), ending.clean ? 1u : 0u) << log;
        for (pid_t left : {*edge, kid}) {
            if (kt::process_running(left)) ::kill(left, SIGKILL);
        }
    }
}

}  // namespace
