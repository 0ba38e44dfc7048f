// The edge view in the side panel, headless: what each view shows, when
// it is shown at all, and that thousands of peers cost what a screenful does.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "main/window/edge_view_text.hpp"
#include "window/window_test_harness.hpp"

namespace {

namespace kg = kestrune_gui;
namespace wt = kestrune_gui::worker_thread;
using kestrune_test::GuiWithChannels;
using kestrune_test::WindowHarness;
using Strings = std::vector<std::string>;

std::int64_t unix_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

wt::EdgeView make_view(bool answering, bool connected, const std::string& address = {},
                       std::vector<wt::PeerView> peers = {}, std::uint64_t sent = 0, std::uint64_t received = 0) {
    wt::EdgeView view;
    view.answering = answering;
    view.supernode_connected = connected;
    view.address = address;
    view.peers = std::move(peers);
    view.packets_sent = sent;
    view.packets_received = received;
    return view;
}

// A drawn row with each run of blanks between its cells read as one space.
std::string one_spaced(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ' ' || out.empty() || out.back() != ' ') out += c;
    return out;
}

// The side panel's rows below its first two (the status line and Stop), the
// texts of each row joined by a space.
Strings view_texts(const WindowHarness& h) {
    Strings all;
    float row_y = -1.0f;
    for (const auto& text : h.texts("config")) {
        if (all.empty() || text.min.y > row_y + 1.0f)
            all.push_back(one_spaced(text.text));
        else
            all.back() = one_spaced(all.back() + " " + text.text);
        row_y = text.min.y;
    }
    EXPECT_GE(all.size(), 2u);
    if (all.size() < 2) return {};
    EXPECT_EQ(Strings(all.begin(), all.begin() + 2), (Strings{"Status: Running", "Stop"}));
    return Strings(all.begin() + 2, all.end());
}

// A running edge: N2NStarted taken, then the view.
void run_with(GuiWithChannels& g, WindowHarness& h, const wt::EdgeView& view) {
    g.report(wt::ToMain::N2NStarted{});
    g.report(wt::ToMain::EdgeView{view});
    for (int i = 0; i < 4; ++i) h.frame(g.gui);
}

TEST(EdgeViewPanel, EachViewShowsWhatTheEdgeKnows) {
    const std::int64_t now = unix_now();
    struct Case {
        const char* name;
        wt::EdgeView view;
        Strings shown;
    };
    const std::vector<Case> cases = {
        {"connected with two peers",
         make_view(true, true, "10.205.226.187/24",
                   {{"10.205.226.120/24", "alice", false, now - 200}, {"10.205.226.121/24", "bob", true, now - 7300}},
                   42, 17),
         {"Supernode: connected", "Address: 10.205.226.187/24", "Packets: 42 sent, 17 received", "Peers: 2",
          "10.205.226.120/24 alice", "via supernode 3 min ago", "10.205.226.121/24 bob", "direct 2 h ago"}},
        {"supernode not heard, address not yet printed",
         make_view(true, false),
         {"Supernode: not reached", "Packets: 0 sent, 0 received", "Peers: 0"}},
        // What the port said before it fell silent is not shown as current.
        {"port silent after it answered",
         make_view(false, true, "10.205.226.187/24", {{"10.205.226.120/24", "alice", false, now}}, 5),
         {"Edge: not answering", "Address: 10.205.226.187/24"}},
        {"an edge without a management port", {}, {"Edge: not answering"}},
        {"more peers than the view keeps",
         [&] {
             auto view = make_view(true, true, "", {{"10.0.0.9/24", "carol", true, now - 200}});
             view.peers_left_out = 4999;
             return view;
         }(),
         {"Supernode: connected", "Packets: 0 sent, 0 received", "Peers: 1 (4999 more not shown)", "10.0.0.9/24 carol",
          "direct 3 min ago"}},
        {"control characters in what came from outside",
         make_view(true, true, "10.0.0.1/24\n", {{"10.0.0.2/24\t", "\x1b[2Jdave\b", true, now - 200}}),
         {"Supernode: connected", "Address: 10.0.0.1/24\xEF\xBF\xBD", "Packets: 0 sent, 0 received", "Peers: 1",
          "10.0.0.2/24\xEF\xBF\xBD \xEF\xBF\xBD[2Jdave\xEF\xBF\xBD", "direct 3 min ago"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WindowHarness h;
        GuiWithChannels g;
        g.gui.panels.side_width = 500.0f;  // whole rows in sight
        run_with(g, h, c.view);
        EXPECT_EQ(view_texts(h), c.shown);
    }
}

TEST(EdgeViewPanel, ShownOnlyWhileTheEdgeRuns) {
    WindowHarness h;
    GuiWithChannels g;
    const wt::EdgeView view = make_view(true, true, "10.0.0.2/24");
    run_with(g, h, view);
    ASSERT_EQ(view_texts(h).front(), "Supernode: connected");

    // The view ends with the edge, and a view that crossed the stop on the way is dropped.
    g.report(wt::ToMain::N2NStopped{});
    g.report(wt::ToMain::EdgeView{view});
    for (int i = 0; i < 4; ++i) h.frame(g.gui);
    EXPECT_EQ(h.text_strings("config"), (Strings{"Status: Stopped", "Start"}));

    // The next edge shows nothing of the last one until it has a view of its own.
    g.report(wt::ToMain::N2NStarted{});
    for (int i = 0; i < 2; ++i) h.frame(g.gui);
    EXPECT_EQ(h.text_strings("config"), (Strings{"Status: Running", "Stop"}));
    g.report(wt::ToMain::EdgeView{wt::EdgeView{}});
    h.frame(g.gui);
    EXPECT_EQ(view_texts(h), (Strings{"Edge: not answering"}));
}

// While Stop waits for the edge the view stays, and the button's place is kept
// so that the view does not jump up under the pointer.
TEST(EdgeViewPanel, StaysInPlaceWhileStopping) {
    WindowHarness h;
    GuiWithChannels g;
    run_with(g, h, make_view(true, true));
    const auto before = h.texts("config");
    g.gui.click_stop();
    h.frame(g.gui);
    const auto after = h.texts("config");
    ASSERT_EQ(after.size(), before.size() - 1);  // no Stop
    EXPECT_EQ(after[0].text, "Status: StoppingN2N");
    for (std::size_t i = 1; i < after.size(); ++i) {
        EXPECT_EQ(after[i].text, before[i + 1].text);
        EXPECT_FLOAT_EQ(after[i].min.y, before[i + 1].min.y);
    }
}

// Thousands of peers: only the rows in sight are drawn, the list scrolls
// inside the side panel, and the panel keeps its width.
TEST(EdgeViewPanel, ThousandsOfPeersScrollInsideThePanel) {
    const std::int64_t now = unix_now();
    wt::EdgeView view = make_view(true, true);
    for (int i = 0; i < 5000; ++i)
        view.peers.push_back({"10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256) + "/16",
                              "peer-" + std::to_string(i), i % 2 == 0, now});
    WindowHarness h;
    GuiWithChannels g;
    run_with(g, h, view);
    const float panel_width = h.window("config")->Size.x;
    const auto shown = view_texts(h);
    EXPECT_EQ(shown.at(2), "Peers: 5000");
    EXPECT_LT(shown.size(), 400u);  // a screenful of rows, not 5,000
    EXPECT_EQ(shown.at(3).substr(0, 12), "10.1.0.0/16 ");

    // The wheel over the list moves it; the panel stays as wide as it was.
    const ImVec2 over_list(h.window("config")->Pos.x + 20.0f, 600.0f);
    for (int i = 0; i < 20; ++i) h.frame(g.gui, over_list, false, -5.0f);
    const auto scrolled = view_texts(h);
    ASSERT_GT(scrolled.size(), 3u);
    EXPECT_NE(scrolled.at(3).substr(0, 12), "10.1.0.0/16 ");
    EXPECT_FLOAT_EQ(h.window("config")->Size.x, panel_width);
}

// A view sent before a flood of lines is not lost with them, and of views the
// window has not taken yet only the newest is kept.
TEST(EdgeViewPanel, TheLastViewGetsThroughAFloodOfLines) {
    WindowHarness h;
    GuiWithChannels g;
    g.report(wt::ToMain::N2NStarted{});
    g.report(wt::ToMain::EdgeView{make_view(true, false, "10.0.0.1/24")});
    g.report(wt::ToMain::EdgeView{make_view(true, true, "10.0.0.2/24")});
    for (int i = 0; i < 1000; ++i) g.report(wt::ToMain::OutputLine{"line " + std::to_string(i)});
    for (int i = 0; i < 300; ++i) h.frame(g.gui);
    ASSERT_TRUE(g.gui.edge_view.has_value());
    EXPECT_EQ(g.gui.edge_view->address, "10.0.0.2/24");
    EXPECT_EQ(g.gui.output_lines.back(), "line 999");
}

TEST(EdgeViewPanel, SeenAgoReadsInTheLargestWholeUnit) {
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    struct Case {
        std::int64_t then, now;
        const char* text;
    };
    const std::vector<Case> cases = {
        {1000, 1000, "0 s ago"},
        {941, 1000, "59 s ago"},
        {940, 1000, "1 min ago"},
        {0, 3599, "59 min ago"},
        {0, 3600, "1 h ago"},
        {0, 86399, "23 h ago"},
        {0, 86400 * 3, "3 d ago"},
        {2000, 1000, "0 s ago"},              // a clock ahead of ours
        {min, max, "213503982334601 d ago"},  // whatever the edge sends
    };
    for (const auto& c : cases) EXPECT_EQ(kg::seen_ago_text(c.then, c.now), c.text) << c.then << " " << c.now;
}

}  // namespace
