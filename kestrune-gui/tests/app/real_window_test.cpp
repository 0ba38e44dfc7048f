// The real program in a real window under a private Xvfb.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "fixtures/app_process.hpp"
#include "fixtures/display/xvfb_session.hpp"

namespace kt = kestrune_test;
using namespace std::chrono_literals;

namespace {

// Starts the program in an empty folder, waits for its window, closes it as a user would, and then
// checks what the whole run left in kestrune.log, on stdout and on stderr.
TEST(RealWindow, OpensClosesAndLogsLifeCycle) {
    kt::XvfbSession x;
    ASSERT_TRUE(x.ok());
    kt::TempDir dir("kestrune-window");
    kt::AppProcess app(
        {KESTRUNE_EXE, {}, dir.path(), {{"DISPLAY", x.display()}, {"TERM", std::nullopt}, {"NO_COLOR", std::nullopt}}});
    const auto window = x.find_window("Kestrune System", 60s);
    ASSERT_TRUE(window) << app.whereabouts();
    std::filesystem::create_directories(KESTRUNE_ARTIFACT_DIR);
    x.screenshot(*window, std::filesystem::path(KESTRUNE_ARTIFACT_DIR) / "spine-window.png");
    ASSERT_TRUE(x.send_close(*window));
    EXPECT_EQ(app.wait_exit(10s), 0) << app.stderr_text();

    // Read only after the exit, since the last expected line is logged while the program shuts
    // down.
    const auto log = kt::read_file(dir.path() / "kestrune.log");
    const std::string t = "[0-9]{2}:[0-9]{2}:[0-9]{2} ";
    for (const char* line : {"\\[INFO\\] Starting app", "\\[INFO\\] worker thread started", "\\[INFO\\] Shutting down",
                             "\\[INFO\\] worker thread closed"}) {
        // The pattern takes in the line's start and its newline, so a record with extra text
        // before the time or after the message does not match.
        EXPECT_TRUE(std::regex_search(log, std::regex("(^|\n)" + t + line + "\n"))) << line << "\n" << log;
    }
    EXPECT_EQ(log.find("DEBUG"), std::string::npos);
    // A missing text would give npos, the largest value; the loop above has already checked that
    // both are there.
    EXPECT_LT(log.find("Shutting down"), log.find("worker thread closed"));

    const auto out = app.stdout_text();
    // Threads are numbered by their first record, so the worker's number
    // depends on which thread wrote first.
    EXPECT_TRUE(std::regex_search(out, std::regex("(^|\n)" + t +
                                                  "\\[DEBUG\\] \\([0-9]+\\) kestrune_gui::worker_thread: worker thread "
                                                  "recieved FetchUpdateInfo signal\n")))
        << out;
    // The worker's first record, and FetchUpdateInfo its first command.
    EXPECT_LT(out.find("worker thread started"), out.find("recieved FetchUpdateInfo"));
    // The + 1 steps past the match just found, so the next "recieved" must be Shutdown's, with no
    // other command between.
    EXPECT_EQ(out.find("recieved", out.find("recieved FetchUpdateInfo") + 1), out.find("recieved Shutdown"));
    EXPECT_EQ(app.stderr_text(), "");
}

}  // namespace
