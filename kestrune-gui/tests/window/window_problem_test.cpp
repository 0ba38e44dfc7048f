// The problem in the side panel: under the status line, wrapped to the
// panel's width, after the edge has stopped too; gone with the next Start;
// the first line of "Copy output"; and what it changes in the edge's view.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "main/window/edge_view_text.hpp"
#include "main/window/copy_output.hpp"
#include "window/window_test_harness.hpp"

namespace kg = kestrune_gui;
namespace wt = kestrune_gui::worker_thread;
using kestrune_test::GuiWithChannels;
using kestrune_test::WindowHarness;
using Strings = std::vector<std::string>;
using Kind = wt::EdgeProblem::Kind;

namespace {

const wt::EdgeProblem no_right{Kind::NoTapRight,
                               "The edge may not create its network device. Allow it once: sudo setcap "
                               "cap_net_admin+ep /home/ann/run/edge, then press Start."};
const wt::EdgeProblem not_answering{Kind::SupernodeNotAnswering,
                                    "The supernode is not reached: it does not answer. Check this computer's "
                                    "internet connection and firewall; the edge keeps trying."};

// The side panel's texts, the rows of one wrapped text joined by a blank.
Strings panel_rows(const WindowHarness& h) {
    Strings rows;
    for (const auto& t : h.texts("config")) rows.push_back(t.text);
    return rows;
}

std::string joined(const Strings& rows, std::size_t from, std::size_t count) {
    std::string out;
    for (std::size_t i = from; i < from + count && i < rows.size(); ++i) out += (out.empty() ? "" : " ") + rows[i];
    return out;
}

TEST(WindowProblem, ShownWrappedUnderTheStatusLineUntilTheNextStart) {
    WindowHarness h;
    GuiWithChannels g;
    h.frame(g.gui);
    const float start_y = h.items().find("Start")->rect.Min.y;
    g.report(wt::ToMain::N2NStarted{});
    g.report(wt::ToMain::OutputLine{"a line"});
    g.report(wt::ToMain::N2NProblem{no_right});
    g.report(wt::ToMain::N2NStopped{});
    for (int i = 0; i < 6; ++i) h.frame(g.gui);

    // After the stop: the status line, Start, "Copy output", then the problem
    // over several rows inside the panel's default width.
    const auto texts = h.texts("config");
    const auto* panel = h.window("config");
    const auto rows = panel_rows(h);
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(rows[0], "Status: Stopped");
    EXPECT_EQ(rows[1], "Start");
    ASSERT_EQ(rows[2].substr(0, 11), "Copy output") << rows[2];
    const std::size_t first = 3, problem_rows = rows.size() - first;
    EXPECT_GE(problem_rows, 4u);
    EXPECT_EQ(joined(rows, first, problem_rows), no_right.text);
    for (std::size_t i = first; i < rows.size(); ++i) {
        EXPECT_LE(texts[i].max.x, panel->Pos.x + panel->Size.x) << texts[i].text;
        EXPECT_GT(texts[i].min.y, texts[i - 1].min.y) << texts[i].text;
    }
    // The warning sign sits left of the text's first row.
    EXPECT_GT(texts[first].min.x, texts[0].min.x + 8.0f);
    // Start is where it was without a problem.
    EXPECT_FLOAT_EQ(h.items().find("Start")->rect.Min.y, start_y);

    // "Copy output" gives it as the first line.
    h.click(g.gui, h.items().find("Copy output")->rect.GetCenter());
    EXPECT_EQ(h.clipboard_text(), no_right.text + "\na line");

    // A click on Start takes it away.
    h.frame(g.gui);
    const auto* start_item = h.items().find("Start");
    ASSERT_NE(start_item, nullptr);
    h.click(g.gui, start_item->rect.GetCenter());
    h.frame(g.gui);
    EXPECT_FALSE(g.gui.problem);
    EXPECT_EQ(h.text_strings("config").front(), "Status: StartingN2N");
    for (const auto& row : h.text_strings("config")) EXPECT_EQ(row.find("setcap"), std::string::npos) << row;
}

// A failed launch: no line, no edge, and still the problem, with "Copy output".
TEST(WindowProblem, AFailedLaunchShowsItsProblemAndCopiesIt) {
    WindowHarness h;
    GuiWithChannels g;
    const wt::EdgeProblem none{Kind::NoProgram,
                               "No edge program: Kestrune looked for edge in /run/x (No such file "
                               "or directory). Put n2n's edge there, then press Start."};
    g.gui.click_start();
    g.report(wt::ToMain::N2NProblem{none});
    g.report(wt::ToMain::N2NStopped{});
    for (int i = 0; i < 4; ++i) h.frame(g.gui);
    ASSERT_NE(h.items().find("Copy output"), nullptr);
    h.click(g.gui, h.items().find("Copy output")->rect.GetCenter());
    EXPECT_EQ(h.clipboard_text(), none.text);
}

// A report that the problem has gone (the supernode answered after all).
TEST(WindowProblem, GoesWhenTheWorkerSaysSo) {
    WindowHarness h;
    GuiWithChannels g;
    g.report(wt::ToMain::N2NStarted{});
    g.report(wt::ToMain::N2NProblem{not_answering});
    for (int i = 0; i < 3; ++i) h.frame(g.gui);
    EXPECT_TRUE(g.gui.problem);
    g.report(wt::ToMain::N2NProblem{std::nullopt});
    for (int i = 0; i < 2; ++i) h.frame(g.gui);
    EXPECT_FALSE(g.gui.problem);
}

wt::EdgeView view_of(bool answering, bool connected) {
    wt::EdgeView view;
    view.answering = answering;
    view.supernode_connected = connected;
    return view;
}

// The view as the worker sends it while the edge has not reached its supernode.
wt::EdgeView not_reached(wt::EdgeView view) {
    view.supernode_not_reached = true;
    return view;
}

TEST(WindowProblem, TheEdgeViewNeverCallsABrokenVpnConnected) {
    struct Case {
        const char* what;
        wt::EdgeView view;
        const wt::EdgeProblem* problem;
        std::string first_line;
    };
    const std::vector<Case> cases = {
        {"connected, no problem", view_of(true, true), nullptr, "Supernode: connected"},
        {"connected, but the VPN cannot work", view_of(true, true), &no_right, "VPN: not working"},
        {"silent while it waits for a supernode", not_reached(view_of(false, false)), &not_answering,
         "Supernode: not reached"},
        {"silent with another problem", view_of(false, false), &no_right, "Edge: not answering"},
        {"silent with none", view_of(false, false), nullptr, "Edge: not answering"},
        {"silent while its first request waits", not_reached(view_of(false, false)), nullptr, "Supernode: not reached"},
        // The view's word, whatever the port said last.
        {"answering, but the supernode not reached", not_reached(view_of(true, true)), &not_answering,
         "Supernode: not reached"},
        {"answering, supernode not heard", view_of(true, false), &no_right, "Supernode: not reached"},
    };
    for (const auto& c : cases) EXPECT_EQ(kg::edge_view_lines(c.view, c.problem).front(), c.first_line) << c.what;
}

// At the side panel's default width a peer's row shows its address and its
// name whole, inside the panel.
TEST(WindowProblem, APeerRowShowsAddressAndNameAtTheDefaultWidth) {
    WindowHarness h;
    GuiWithChannels g;
    wt::EdgeView view = view_of(true, true);
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    view.peers = {{"10.205.226.120/24", "alice", false, now - 4}, {"10.205.226.203/24", "bob", true, now - 60}};
    g.report(wt::ToMain::N2NStarted{});
    g.report(wt::ToMain::EdgeView{view});
    for (int i = 0; i < 4; ++i) h.frame(g.gui);
    const auto* panel = h.window("config");
    for (const std::string want : {"10.205.226.120/24", "alice", "10.205.226.203/24", "bob", "via supernode"}) {
        bool seen = false;
        for (const auto& t : h.texts("config")) {
            if (t.text != want) continue;
            seen = true;
            EXPECT_LE(t.max.x, panel->Pos.x + panel->Size.x) << want;
        }
        EXPECT_TRUE(seen) << want;
    }
}

}  // namespace
