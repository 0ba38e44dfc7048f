// The real program in a real window under a private Xvfb, with the fake edge
// printing a few lines: a click on "Copy output" puts exactly the pane's lines
// on the X clipboard, and "copied" shows beside the button for a moment.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/app_process.hpp"
#include "fixtures/wait.hpp"
#include "fixtures/display/window_pixels.hpp"
#include "fixtures/display/xvfb_session.hpp"

namespace kt = kestrune_test;
using namespace std::chrono_literals;

namespace {

// What the edge prints (in the fake's script syntax) and what the pane then
// holds: the invalid byte repaired to U+FFFD, the empty line kept.
const std::vector<std::pair<std::string, std::string>> edge_lines = {
    {"plain ascii line", "plain ascii line"},
    {"Grüße aus Köln — 你好 📢", "Grüße aus Köln — 你好 📢"},
    {"bad byte \\xff here", "bad byte \xEF\xBF\xBD here"},
    {"", ""},
    {"tab\\tand two trailing spaces  ", "tab\tand two trailing spaces  "},
    {"last line", "last line"},
};

// The first `n` shown lines as the clipboard should hold them.
std::string first_lines(std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += (i ? "\n" : "") + edge_lines[i].second;
    return text;
}

// Bright (text) pixels right of the button, on its rows, inside the side panel.
int notice_pixels(const kt::Pixels& p, const kt::Rect& button) {
    int n = 0;
    for (int y = button.top; y <= button.bottom; ++y)
        for (int x = button.right + 1; x < std::min(p.width, 200); ++x) n += kt::bright(p.at(x, y));
    return n;
}

TEST(RealWindowCopy, CopyOutputPutsThePaneLinesOnTheClipboard) {
    kt::XvfbSession x(1280, 800);
    ASSERT_TRUE(x.ok());
    kt::TempDir dir("kestrune-window-copy");
    std::filesystem::copy_file(KESTRUNE_FAKE_EDGE, dir.path() / "edge");
    {
        std::ofstream script(dir.path() / "fake-edge.script");
        for (const auto& [printed, shown] : edge_lines) script << "out " << printed << "\\n\n";
        script << "hang\n";
    }
    kt::AppProcess app({KESTRUNE_TEST_APP,
                        {},
                        dir.path(),
                        {{"DISPLAY", x.display()},
                         {"TERM", std::nullopt},
                         {"NO_COLOR", "1"},
                         {"KESTRUNE_TEST_UPDATE_URL", "https://127.0.0.1:1/version.json"}}});
    const auto window = x.find_window("Kestrune System", 60s);
    ASSERT_TRUE(window) << app.whereabouts();
    auto buttons = [&] {
        const auto p = kt::grab_window(x.display(), *window);
        return p ? kt::find_buttons(*p) : std::vector<kt::Rect>{};
    };

    std::vector<kt::Rect> shown;
    ASSERT_TRUE(kt::eventually([&] { return (shown = buttons()).size() == 1; }, 10s));  // Start alone
    EXPECT_EQ(x.clipboard_text(), std::nullopt);
    ASSERT_TRUE(x.click(*window, shown[0].centre_x(), shown[0].centre_y()));
    // Running with lines: Stop, and Copy output below it.
    ASSERT_TRUE(kt::eventually([&] { return (shown = buttons()).size() == 2; }, 10s)) << app.stdout_text();
    const kt::Rect copy = shown[1];
    EXPECT_GT(copy.top, shown[0].bottom);
    EXPECT_LT(copy.right, shown[0].right);  // room for "copied"

    // Lines may still be arriving: every copy holds the first lines shown so
    // far, in order; in the end all of them.
    std::optional<std::string> copied;
    std::vector<std::string> seen;
    EXPECT_TRUE(kt::eventually(
        [&] {
            if (!x.click(*window, copy.centre_x(), copy.centre_y())) return false;
            copied = x.clipboard_text();
            if (copied) seen.push_back(*copied);
            return copied == first_lines(edge_lines.size());
        },
        10s, 0ms));
    for (const auto& text : seen) {
        bool is_prefix = false;
        for (std::size_t n = 1; n <= edge_lines.size(); ++n) is_prefix |= text == first_lines(n);
        EXPECT_TRUE(is_prefix) << text;
    }

    // A click shows "copied" beside the button, and it goes again. It shows
    // for a moment only: looked for from the click on, with nothing else in
    // between (asking for the clipboard takes a round trip to the program).
    const auto notice_gone = [&] {
        const auto p = kt::grab_window(x.display(), *window);
        return p && notice_pixels(*p, copy) == 0;
    };
    ASSERT_TRUE(kt::eventually(notice_gone, 20s)) << "\"copied\" never goes";
    ASSERT_TRUE(x.click(*window, copy.centre_x(), copy.centre_y()));
    EXPECT_TRUE(kt::eventually(
        [&] {
            const auto p = kt::grab_window(x.display(), *window);
            return p && notice_pixels(*p, copy) > 10;
        },
        10s, 0ms))
        << "no \"copied\" after a click";
    EXPECT_TRUE(kt::eventually(notice_gone, 20s)) << "\"copied\" stays";
    // The clipboard keeps the text while the program runs.
    EXPECT_EQ(x.clipboard_text(), first_lines(edge_lines.size()));

    ASSERT_TRUE(x.send_close(*window));
    EXPECT_EQ(app.wait_exit(10s), 0) << app.stderr_text();
}

}  // namespace
