// The output pane, headless: a thin line between one run's lines and the
// next's, which is not one of the pane's lines and is not copied.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "main/window/copy_output.hpp"
#include "window/window_test_harness.hpp"

namespace {

namespace kg = kestrune_gui;
namespace wt = kestrune_gui::worker_thread;
using kestrune_test::DrawnText;
using kestrune_test::GuiWithChannels;
using kestrune_test::show_lines;
using kestrune_test::WindowHarness;
using Strings = std::vector<std::string>;

// One run: Start, its lines, its end.
void run(GuiWithChannels& g, WindowHarness& h, const Strings& lines) {
    g.gui.click_start();
    g.report(wt::ToMain::N2NStarted{});
    h.frame(g.gui);
    show_lines(h, g, lines);
    g.report(wt::ToMain::N2NStopped{});
    h.frame(g.gui);
}

// For each gap between two shown rows, whether a line is drawn across the pane there.
std::vector<bool> lines_between_rows(const WindowHarness& h, const std::vector<DrawnText>& rows) {
    const ImGuiWindow* pane = h.window("central");
    const float x0 = pane->Pos.x + 0.1f * pane->Size.x, x1 = pane->Pos.x + 0.9f * pane->Size.x;
    std::vector<bool> out;
    for (std::size_t i = 1; i < rows.size(); ++i)
        out.push_back(h.has_horizontal_line("central", rows[i - 1].max.y + 0.5f, rows[i].min.y - 0.5f, x0, x1));
    return out;
}

TEST(WindowRunMarks, ALineBetweenRunsThatIsNeitherShownNorCopiedAsALine) {
    struct Case {
        const char* name;
        std::vector<Strings> runs;
        Strings rows;
        std::vector<bool> lines;  // between each two rows
    };
    const std::vector<Case> cases = {
        {"one_run", {{"a", "b", "c"}}, {"a", "b", "c"}, {false, false}},
        {"two_runs", {{"a", "b"}, {"c", "d"}}, {"a", "b", "c", "d"}, {false, true, false}},
        {"three_runs", {{"a"}, {"b", "c"}, {"d"}}, {"a", "b", "c", "d"}, {true, false, true}},
        // A run that printed nothing leaves one line, not two.
        {"silent_run_between", {{"a", "b"}, {}, {"c"}}, {"a", "b", "c"}, {false, true}},
        {"silent_first_run", {{}, {"a", "b"}}, {"a", "b"}, {false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WindowHarness h;
        GuiWithChannels g;
        h.frame(g.gui);
        for (const auto& lines : c.runs) run(g, h, lines);
        const auto rows = h.texts("central");
        Strings shown;
        for (const auto& r : rows) shown.push_back(r.text);
        EXPECT_EQ(shown, c.rows);
        EXPECT_EQ(lines_between_rows(h, rows), c.lines);
        EXPECT_EQ(g.gui.output_lines, (std::deque<std::string>(c.rows.begin(), c.rows.end())));
        std::string copied;
        for (const auto& row : c.rows) copied += (copied.empty() ? "" : "\n") + row;
        EXPECT_EQ(kg::output_text("", g.gui.output_lines), copied);
        (void)g.take_commands();
    }
}

TEST(WindowRunMarks, TheLineGoesWithTheOldRunsLastShownLine) {
    WindowHarness h(1.0f, ImVec2(1024.0f, 4000.0f));  // room for every row
    GuiWithChannels g;
    h.frame(g.gui);
    run(g, h, {"old 1", "old 2"});
    Strings lines;
    for (int i = 0; i < 99; ++i) lines.push_back("new " + std::to_string(i));
    run(g, h, lines);
    // 100 lines: the old run's last one first, the line after it.
    auto rows = h.texts("central");
    ASSERT_EQ(rows.size(), 100u);
    EXPECT_EQ(rows.front().text, "old 2");
    auto between = lines_between_rows(h, rows);
    EXPECT_TRUE(between.front());
    EXPECT_EQ(std::count(between.begin(), between.end(), true), 1);

    show_lines(h, g, {"new 99"});
    rows = h.texts("central");
    ASSERT_EQ(rows.size(), 100u);
    EXPECT_EQ(rows.front().text, "new 0");
    between = lines_between_rows(h, rows);
    EXPECT_EQ(std::count(between.begin(), between.end(), true), 0);
    // Nor above the first row.
    const ImGuiWindow* pane = h.window("central");
    // (The pane's border lies within its first pixels.)
    EXPECT_FALSE(h.has_horizontal_line("central", pane->Pos.y + 3.0f, rows.front().min.y - 0.5f,
                                       pane->Pos.x + 0.1f * pane->Size.x, pane->Pos.x + 0.9f * pane->Size.x));
}

}  // namespace
