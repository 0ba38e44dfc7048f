// The real program in a real window under a private Xvfb, with the fake edge
// printing characters beyond the atlas's start-up glyphs: they are drawn
// from the glyphs added between frames into the GPU's copy of the atlas.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "fixtures/app_process.hpp"
#include "fixtures/wait.hpp"
#include "fixtures/display/window_pixels.hpp"
#include "fixtures/display/xvfb_session.hpp"

namespace kt = kestrune_test;
using namespace std::chrono_literals;

namespace {

// One row of text in the output pane: its bright pixels, from the row's top.
using RowPixels = std::set<std::pair<int, int>>;

std::vector<RowPixels> text_rows(const kt::Pixels& p, int pane_left) {
    std::vector<RowPixels> rows;
    int top = -1;
    for (int y = 0; y < p.height - 40; ++y) {
        RowPixels line;
        for (int x = pane_left; x < p.width - 20; ++x)
            if (kt::bright(p.at(x, y))) line.emplace(x, 0);
        if (line.empty()) {
            top = -1;
            continue;
        }
        if (top < 0) {
            top = y;
            rows.emplace_back();
        }
        for (const auto& [x, ignored] : line) rows.back().emplace(x, y - top);
    }
    return rows;
}

TEST(RealWindowFonts, CharactersAddedBetweenFramesAreDrawn) {
    if (std::system("fc-list ':charset=4e2d' file | grep -q .") != 0) GTEST_SKIP() << "no CJK font installed";
    kt::XvfbSession x{1280, 800};
    ASSERT_TRUE(x.ok());
    kt::TempDir dir{"kestrune-window-fonts"};
    std::filesystem::copy_file(KESTRUNE_FAKE_EDGE, dir.path() / "edge");
    // The same CJK line twice around a line of replacement characters, which
    // the atlas has from the start.
    const std::string cjk = "中文日本語漢字ひらがな";
    std::ofstream(dir.path() / "fake-edge.script")
        << "out " << cjk << "\\n\nout \uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\\n\nout " << cjk
        << "\\n\nhang\n";
    kt::AppProcess app(kt::AppOptions{KESTRUNE_TEST_APP,
                                      {},
                                      dir.path(),
                                      {{"DISPLAY", x.display()},
                                       {"TERM", std::nullopt},
                                       {"NO_COLOR", "1"},
                                       {"KESTRUNE_TEST_KEY", "fntkeyxyz"},
                                       {"KESTRUNE_TEST_UPDATE_URL", "https://127.0.0.1:1/version.json"}}});
    const auto window = x.find_window("Kestrune System", 60s);
    ASSERT_TRUE(window) << app.whereabouts();
    std::optional<kt::Rect> start;
    ASSERT_TRUE(kt::eventually(
        [&] {
            const auto p = kt::grab_window(x.display(), *window);
            return p && (start = kt::find_button(*p)).has_value();
        },
        10s));
    const int pane_left = start->right + 24;
    ASSERT_TRUE(x.click(*window, start->centre_x(), start->centre_y()));

    std::vector<RowPixels> rows;
    ASSERT_TRUE(kt::eventually(
        [&] {
            const auto p = kt::grab_window(x.display(), *window);
            if (p) rows = text_rows(*p, pane_left);
            return rows.size() == 3 && rows[0] == rows[2] && rows[0].size() > 100;
        },
        10s))
        << rows.size() << " rows";
    EXPECT_NE(rows[0], rows[1]) << "drawn as replacement characters";
    const std::filesystem::path artifacts(KESTRUNE_ARTIFACT_DIR);
    std::filesystem::create_directories(artifacts);
    EXPECT_TRUE(x.screenshot(*window, artifacts / "fonts-added-glyphs.png"));

    ASSERT_TRUE(x.send_close(*window));
    EXPECT_EQ(app.wait_exit(10s), 0) << app.stderr_text();
}

}  // namespace
