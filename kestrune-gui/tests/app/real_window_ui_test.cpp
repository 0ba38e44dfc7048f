// The real program in a real window under a private Xvfb, used as a person
// would: a click on Start reaches the worker as one StartN2N command.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <thread>

#include "fixtures/app_process.hpp"
#include "fixtures/wait.hpp"
#include "fixtures/display/window_pixels.hpp"
#include "fixtures/display/xvfb_session.hpp"

namespace kt = kestrune_test;
using namespace std::chrono_literals;

namespace {

using kt::count;
using kt::eventually;

TEST(RealWindowUi, StartClickSendsOneStartCommandWithTheKeyMasked) {
    kt::XvfbSession x(1280, 800);  // room for the whole window, version row included
    ASSERT_TRUE(x.ok());
    kt::TempDir dir("kestrune-window-ui");
    const std::string key = "zqvxkwjpt";
    kt::AppProcess app({KESTRUNE_TEST_APP,
                        {},
                        dir.path(),
                        {{"DISPLAY", x.display()},
                         {"TERM", std::nullopt},
                         {"NO_COLOR", "1"},
                         {"KESTRUNE_TEST_SUPERNODE", "sn.window-ui.invalid:10090"},
                         {"KESTRUNE_TEST_CHANNEL", "harborguild"},
                         {"KESTRUNE_TEST_KEY", key},
                         // Refused at once: the version row shows the failure.
                         {"KESTRUNE_TEST_UPDATE_URL", "https://127.0.0.1:1/version.json"}}});
    const auto window = x.find_window("Kestrune System", 60s);
    ASSERT_TRUE(window) << app.whereabouts();

    const std::filesystem::path artifacts(KESTRUNE_ARTIFACT_DIR);
    std::filesystem::create_directories(artifacts);
    // The first frames are drawn once the Start button shows.
    ASSERT_TRUE(eventually(
        [&] {
            const auto p = kt::grab_window(x.display(), *window);
            return p && kt::find_button(*p).has_value();
        },
        20s))
        << "no Start button";
    EXPECT_TRUE(x.screenshot(*window, artifacts / "window-before-start.png"));

    // Start: full width of the 200-point side panel, below the status line.
    ASSERT_TRUE(x.click(*window, 100, 37));
    // The worker's thread number is the one its first command was logged
    // with: threads are numbered by their first record, in any order.
    const std::regex first_command(
        "\\[DEBUG\\] \\(([0-9]+)\\) kestrune_gui::worker_thread: worker thread "
        "recieved FetchUpdateInfo signal\n");
    std::string out_before;
    std::smatch first;
    ASSERT_TRUE(eventually([&] { return std::regex_search(out_before = app.stdout_text(), first, first_command); }))
        << out_before;
    const std::string worker = first[1];
    const auto start_record = std::regex(
        "(^|\n)[0-9]{2}:[0-9]{2}:[0-9]{2} \\[DEBUG\\] \\(" + worker +
        "\\) kestrune_gui::worker_thread: worker thread recieved "
        "StartN2N \\{ settings: ConnectionSettings \\{ supernode: \"sn\\.window-ui\\.invalid:10090\", channel: "
        "\"harborguild\", key: [^,\"]+, direct_to_supernode: false, device: \"\" \\} \\} signal\n");
    EXPECT_TRUE(eventually([&] { return std::regex_search(app.stdout_text(), start_record); }, 10s))
        << app.stdout_text();
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(x.screenshot(*window, artifacts / "window-after-start.png"));

    ASSERT_TRUE(x.send_close(*window));
    EXPECT_EQ(app.wait_exit(10s), 0) << app.stderr_text();

    const auto out = app.stdout_text();
    EXPECT_EQ(count(out, "recieved StartN2N"), 1u) << out;
    // The key never shows, wherever the program writes.
    EXPECT_EQ(out.find(key), std::string::npos);
    EXPECT_EQ(app.stderr_text().find(key), std::string::npos);
    EXPECT_EQ(kt::read_file(dir.path() / "kestrune.log").find(key), std::string::npos);
}

}  // namespace
