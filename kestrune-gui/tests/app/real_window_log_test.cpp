// The real program's logging in real windows under a private Xvfb: standard
// output that nobody reads blocks nothing, and a second instance in the same
// folder leaves the first one's log file alone.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>

#include "fixtures/app_process.hpp"
#include "fixtures/edge/fake_edge_setup.hpp"
#include "fixtures/wait.hpp"
#include "fixtures/display/test_app_in_window.hpp"
#include "fixtures/display/window_pixels.hpp"
#include "fixtures/display/xvfb_session.hpp"

namespace kt = kestrune_test;
using namespace std::chrono_literals;

namespace {

using kt::eventually;

const std::string time_re = "[0-9]{2}:[0-9]{2}:[0-9]{2} ";

kt::AppOptions app_in(const std::filesystem::path& dir, const kt::XvfbSession& x) {
    return kt::test_app_in(dir, x.display(), {{"KESTRUNE_TEST_KEY", "logkeyxyz"}});
}

std::optional<kt::Rect> button(const kt::XvfbSession& x, unsigned long window) {
    const auto p = kt::grab_window(x.display(), window);
    return p ? kt::find_button(*p) : std::nullopt;
}

// Every line of the log has the file sink's layout: no NUL bytes, no stray text.
void expect_whole_lines(const std::string& log) {
    EXPECT_EQ(log.find('\0'), std::string::npos);
    EXPECT_TRUE(std::regex_match(log, std::regex("(" + time_re + "\\[(INFO|WARN|ERROR)\\] [^\n]*\n)*"))) << log;
}

// The life-cycle records of a whole run, "Shutting down" before "worker thread closed".
void expect_whole_run(const std::string& log) {
    for (const char* line : {"\\[INFO\\] Starting app", "\\[INFO\\] worker thread started", "\\[INFO\\] Shutting down",
                             "\\[INFO\\] worker thread closed"}) {
        EXPECT_TRUE(std::regex_search(log, std::regex("(^|\n)" + time_re + line + "\n"))) << line << "\n" << log;
    }
    EXPECT_LT(log.find("Shutting down"), log.find("worker thread closed"));
    expect_whole_lines(log);
}

// Standard output on a full pipe that nobody reads: every console write would
// block. Start, Stop and closing still work, the process ends within the
// worker's bounded wait, and the file gets every record.
TEST(RealWindowLog, UnreadStandardOutputBlocksNothing) {
    kt::XvfbSession x(1280, 800);
    ASSERT_TRUE(x.ok());
    kt::TempDir dir("kestrune-window-unread");
    std::filesystem::copy_file(KESTRUNE_FAKE_EDGE, dir.path() / "edge");
    std::ofstream(dir.path() / "fake-edge.script") << "out a line from the edge\\n\nhang\n";
    auto options = app_in(dir.path(), x);
    options.stdout_unread_pipe = true;
    kt::AppProcess app(options);
    const auto window = x.find_window("Kestrune System", 60s);
    ASSERT_TRUE(window) << app.whereabouts();

    const auto running_edge = [&]() -> std::optional<pid_t> {
        for (pid_t pid : kt::launched_edges(dir.path()))
            if (kt::process_running(pid)) return pid;
        return std::nullopt;
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::optional<kt::Rect> start;
        ASSERT_TRUE(eventually([&] { return (start = button(x, *window)).has_value(); }, 10s));
        ASSERT_TRUE(x.click(*window, start->centre_x(), start->centre_y()));
        std::optional<pid_t> edge;
        ASSERT_TRUE(eventually([&] { return (edge = running_edge()).has_value(); }, 10s)) << "Start did nothing";
        std::optional<kt::Rect> stop;
        ASSERT_TRUE(eventually([&] { return (stop = button(x, *window)).has_value(); }, 10s));
        ASSERT_TRUE(x.click(*window, stop->centre_x(), stop->centre_y()));
        EXPECT_TRUE(eventually([&] { return !kt::process_running(*edge); }, 10s)) << "Stop did not end the edge";
    }
    // Closed with an edge running: it goes too.
    std::optional<kt::Rect> start;
    ASSERT_TRUE(eventually([&] { return (start = button(x, *window)).has_value(); }, 10s));
    ASSERT_TRUE(x.click(*window, start->centre_x(), start->centre_y()));
    std::optional<pid_t> edge;
    ASSERT_TRUE(eventually([&] { return (edge = running_edge()).has_value(); }, 10s));

    const auto close_requested = std::chrono::steady_clock::now();
    ASSERT_TRUE(x.send_close(*window));
    EXPECT_EQ(app.wait_exit(10s), 0) << app.stderr_text();
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - close_requested);
    RecordProperty("exit_after_close_ms", static_cast<int>(took.count()));
    EXPECT_TRUE(eventually([&] { return !kt::process_running(*edge); })) << "the edge outlived the program";
    EXPECT_EQ(kt::launched_edges(dir.path()).size(), 3u);
    expect_whole_run(kt::read_file(dir.path() / "kestrune.log"));
    EXPECT_EQ(app.stderr_text(), "");
}

// A second Kestrune started in the folder of a running one: start-up fails as
// for a log file that cannot be opened, and the first one's log stays whole.
TEST(RealWindowLog, SecondInstanceInTheSameFolderEndsWith101) {
    kt::XvfbSession x;
    ASSERT_TRUE(x.ok());
    kt::TempDir dir("kestrune-window-second");
    const auto log_path = dir.path() / "kestrune.log";
    kt::AppProcess first(app_in(dir.path(), x));
    const auto window = x.find_window("Kestrune System", 60s);
    ASSERT_TRUE(window) << first.whereabouts();
    ASSERT_TRUE(eventually([&] {
        const auto log = kt::read_file(log_path);
        return log.find("Starting app") != std::string::npos && log.find("worker thread started") != std::string::npos;
    }));
    const auto before = kt::read_file(log_path);

    auto options = app_in(dir.path(), x);
    options.capture_name = ".second";
    kt::AppProcess second(options);
    EXPECT_EQ(second.wait_exit(10s), 101);
    const auto report = second.stderr_text();
    EXPECT_NE(report.find("kestrune: start-up failed: "), std::string::npos) << report;
    EXPECT_NE(report.find("kestrune.log"), std::string::npos) << report;
    EXPECT_NE(report.find("in use by another process"), std::string::npos) << report;
    EXPECT_EQ(second.stdout_text(), "");  // nothing was logged
    EXPECT_EQ(kt::read_file(log_path), before);

    ASSERT_TRUE(x.send_close(*window));
    EXPECT_EQ(first.wait_exit(10s), 0) << first.stderr_text();
    const auto log = kt::read_file(log_path);
    EXPECT_TRUE(log.starts_with(before)) << log;
    expect_whole_run(log);
}

}  // namespace
