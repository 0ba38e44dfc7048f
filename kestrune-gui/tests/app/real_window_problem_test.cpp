// The real program in a real window under Xvfb, with the fake edge printing
// the real n2n 3.1.1 lines of failures no machine here can produce: the side
// panel says why (read back by OCR), the edge's view does not call the VPN
// connected, and the next Start takes the problem away.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "fixtures/app_process.hpp"
#include "fixtures/display/click_button.hpp"
#include "fixtures/display/screen_text.hpp"
#include "fixtures/display/test_app_in_window.hpp"
#include "fixtures/wait.hpp"
#include "fixtures/display/window_pixels.hpp"
#include "fixtures/display/window_text_wait.hpp"
#include "fixtures/display/xvfb_session.hpp"

namespace kt = kestrune_test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The side panel above the bottom row, at the default layout.
constexpr kt::Area side_panel{0, 0, 200, 690};

struct FakeProblem {
    const char* name;
    // The fake edge's script: the real lines, then what it does.
    std::string script;
    std::vector<std::string> shown;
    std::vector<std::string> not_shown;
    // Once stopped, when the words change with the edge's end: what the
    // panel shows then, and what it no longer says.
    std::string stopped_shown = {};
    std::string stopped_not_shown = {};
};

void PrintTo(const FakeProblem& c, std::ostream* out) { *out << c.name; }

const FakeProblem cases[] = {
    // win32/wintap.c:295 and :323, as edge.exe prints them without administrator
    // rights; it runs on and answers its management port.
    {"windows_edge_not_elevated",
     "manage\n"
     "out Open device [name={C5A0B2E4-3C41-4B7B-9A55-0D8B1E6A7F21}][ip=10.205.226.187][ifName=Ethernet 3][MTU=1290]"
     "[mac=1A:2B:3C:4D:5E:6F]\\r\\n\n"
     "out WARNING: Unable to set device Ethernet 3 IP address [netsh interface ip set address \"Ethernet 3\" static "
     "10.205.226.187 255.255.255.0 > nul]\\r\\n\n"
     "hang\n",
     {"as administrator", "VPN: not working", "Running"},
     {"Supernode: connected"}},
    // src/tuntap_linux.c:136 with an errno the table does not know, then exit(1).
    {"edge_ends_by_itself",
     "out 17/Dec/2026 17:40:01 [tuntap_linux.c:136] ERROR: tuntap ioctl(TUNSETIFF, IFF_TAP) error: Invalid "
     "argument[-1]\\n\nexit 1\n",
     {"ended by itself", "Invalid argument", "Stopped"},
     {}},
    // src/edge.c:1221 twice, unanswered: the edge keeps asking, until Stop.
    {"supernode_not_answering",
     "out 17/Dec/2026 17:40:01 [edge.c:1221] send REGISTER_SUPER to supernode [127.0.0.1:10090] asking for IP "
     "address\\n\n"
     "out 17/Dec/2026 17:40:04 [edge.c:1221] send REGISTER_SUPER to supernode [127.0.0.1:10090] asking for IP "
     "address\\n\n"
     "hang\n",
     {"does not answer", "keeps trying", "Running"},
     {},
     "did not answer",
     "keeps trying"},
};

struct ProblemApp {
    kt::XvfbSession x{1280, 800};
    kt::TempDir dir{"kestrune-window-problem"};
    std::optional<kt::AppProcess> app;
    unsigned long window = 0;

    void launch(const std::string& script) {
        ASSERT_TRUE(x.ok());
        fs::copy_file(KESTRUNE_FAKE_EDGE, dir.path() / "edge");
        std::ofstream(dir.path() / "fake-edge.script") << script;
        app.emplace(kt::test_app_in(dir.path(), x.display(), {{"KESTRUNE_TEST_KEY", "wndkeyxyz"}}));
        const auto w = x.find_window("Kestrune System", 20s);
        ASSERT_TRUE(w) << app->whereabouts();
        window = *w;
    }
    void click_button() {
        ASSERT_TRUE(kt::click_button(x, window));
        ASSERT_TRUE(x.move_pointer(window, 700, 400));
    }
    // The side panel's text once it holds every one of `shown` and none of
    // `not_shown`, or when the time is up.
    std::string wait_for_panel(const std::vector<std::string>& shown, const std::vector<std::string>& not_shown,
                               const std::string& artifact) {
        const auto done = [&](const std::string& text) {
            for (const auto& s : shown)
                if (text.find(s) == std::string::npos) return false;
            for (const auto& s : not_shown)
                if (text.find(s) != std::string::npos) return false;
            return true;
        };
        return kt::wait_for_window_text(x, window, fs::path(KESTRUNE_ARTIFACT_DIR) / artifact, dir.path(), side_panel,
                                        done, 30s, kt::TextLayout::one_line);
    }
};

class RealWindowProblem : public ::testing::TestWithParam<FakeProblem> {};

TEST_P(RealWindowProblem, ShownUntilTheNextStart) {
    const auto& c = GetParam();
    ProblemApp a;
    ASSERT_NO_FATAL_FAILURE(a.launch(c.script));
    ASSERT_NO_FATAL_FAILURE(a.click_button());
    const auto text = a.wait_for_panel(c.shown, c.not_shown, std::string("window-problem-") + c.name + ".png");
    for (const auto& s : c.shown) EXPECT_NE(text.find(s), std::string::npos) << s << " in: " << text;
    for (const auto& s : c.not_shown) EXPECT_EQ(text.find(s), std::string::npos) << s << " in: " << text;

    // Stopped (by Stop, or by itself): the problem stays. The next Start,
    // with an edge that works, takes it away.
    if (text.find("Running") != std::string::npos) {
        ASSERT_NO_FATAL_FAILURE(a.click_button());
    }
    const std::string stays = c.stopped_shown.empty() ? c.shown.front() : c.stopped_shown;
    std::vector<std::string> gone;
    if (!c.stopped_not_shown.empty()) gone.push_back(c.stopped_not_shown);
    const auto stopped =
        a.wait_for_panel({stays, "Stopped"}, gone, std::string("window-problem-") + c.name + "-stopped.png");
    EXPECT_NE(stopped.find(stays), std::string::npos) << stopped;
    for (const auto& s : gone) EXPECT_EQ(stopped.find(s), std::string::npos) << s << " in: " << stopped;
    std::ofstream(a.dir.path() / "fake-edge.script") << "manage\nout all is well\\n\nhang\n";
    ASSERT_NO_FATAL_FAILURE(a.click_button());
    const auto next = a.wait_for_panel({"Running", "Supernode: connected"}, {stays},
                                       std::string("window-problem-") + c.name + "-next-start.png");
    EXPECT_NE(next.find("Supernode: connected"), std::string::npos) << next;
    EXPECT_EQ(next.find(stays), std::string::npos) << next;
    ASSERT_TRUE(a.x.send_close(a.window));
    EXPECT_EQ(a.app->wait_exit(10s), 0) << a.app->stderr_text();
}

INSTANTIATE_TEST_SUITE_P(FakeEdgeLines, RealWindowProblem, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
