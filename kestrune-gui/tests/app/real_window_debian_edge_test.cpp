// The edge a Debian 12 user tries first: the package n2n, which is n2n 1.3.
// Its real edge, from the package itself (downloaded and unpacked here), run
// by the real program in a real window under Xvfb: it prints its banner and
// usage text and ends, and the side panel names it for what it is (read back
// by OCR). Skips when the package cannot be downloaded.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "fixtures/app_process.hpp"
#include "fixtures/command_output.hpp"
#include "fixtures/display/click_button.hpp"
#include "fixtures/display/screen_text.hpp"
#include "fixtures/display/window_pixels.hpp"
#include "fixtures/display/window_text_wait.hpp"
#include "fixtures/display/xvfb_session.hpp"
#include "fixtures/wait.hpp"

namespace kt = kestrune_test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr kt::Area side_panel{0, 0, 200, 690};

// Debian's edge unpacked into `dir` (dir/usr/sbin/edge), or why not.
std::optional<std::string> unpack_debian_edge(const fs::path& dir) {
    const std::string in = "cd '" + dir.string() + "' && ";
    const auto download = kt::command_output(in + "apt-get download n2n </dev/null 2>&1");
    if (download.status != 0) return "apt-get download n2n failed: " + download.text;
    const auto unpack = kt::command_output(in + "dpkg-deb -x n2n_*.deb unpacked 2>&1");
    if (unpack.status != 0) return "dpkg-deb -x of the n2n package failed: " + unpack.text;
    if (!fs::exists(dir / "unpacked/usr/sbin/edge")) return std::string("the n2n package holds no usr/sbin/edge");
    return std::nullopt;
}

TEST(RealWindowDebianEdge, NamesTheN2N1EdgeForWhatItIs) {
    kt::TempDir package{"kestrune-debian-n2n"};
    if (const auto why = unpack_debian_edge(package.path())) GTEST_SKIP() << "Debian's n2n edge is not here: " << *why;
    kt::XvfbSession x{1280, 800};
    ASSERT_TRUE(x.ok());
    kt::TempDir dir{"kestrune-debian-edge"};
    fs::copy_file(package.path() / "unpacked/usr/sbin/edge", dir.path() / "edge");
    // A numeric supernode: the edge looks nothing up, and it ends before it sends.
    kt::AppProcess app(kt::AppOptions{KESTRUNE_TEST_APP,
                                      {},
                                      dir.path(),
                                      {{"DISPLAY", x.display()},
                                       {"TERM", std::nullopt},
                                       {"NO_COLOR", "1"},
                                       {"KESTRUNE_TEST_SUPERNODE", "127.0.0.1:10090"},
                                       {"KESTRUNE_TEST_KEY", "debkeyxyz"},
                                       {"KESTRUNE_TEST_UPDATE_URL", "https://127.0.0.1:1/version.json"}}});
    const auto window = x.find_window("Kestrune System", 20s);
    ASSERT_TRUE(window) << app.whereabouts();
    ASSERT_TRUE(kt::click_button(x, *window));
    ASSERT_TRUE(x.move_pointer(*window, 700, 400));

    const auto shows = [](const std::string& t) {
        for (const char* s : {"This edge is n2n 1.3.2", "Kestrune needs n2n 3", "README", "Stopped"})
            if (t.find(s) == std::string::npos) return false;
        return t.find("ended by itself") == std::string::npos;
    };
    const auto text =
        kt::wait_for_window_text(x, *window, fs::path(KESTRUNE_ARTIFACT_DIR) / "window-debian-n2n-1-edge.png",
                                 dir.path(), side_panel, shows, 60s, kt::TextLayout::one_line);
    EXPECT_TRUE(shows(text)) << text << "\n" << app.stdout_text();

    const auto log = kt::read_file(dir.path() / "kestrune.log");
    EXPECT_EQ(kt::count(log, "[INFO] n2n problem: This edge is n2n 1.3.2; Kestrune needs n2n 3. Put an n2n 3 edge at " +
                                 (dir.path() / "edge").string()),
              1u)
        << log;
    EXPECT_EQ(kt::count(log, "n2n problem: "), 1u) << log;
    EXPECT_EQ(kt::count(log, "[INFO] n2n ended by itself after "), 1u) << log;
    ASSERT_TRUE(x.send_close(*window));
    EXPECT_EQ(app.wait_exit(10s), 0) << app.stderr_text();
}

}  // namespace
