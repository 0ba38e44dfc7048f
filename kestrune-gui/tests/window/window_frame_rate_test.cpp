// How often the window draws: the full rate while anything moves, the idle
// rate after the quiet time, no drawing while it cannot be seen, at once when
// woken; and what counts as something that moves.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "main/window/copy_output.hpp"
#include "main/window/frame_rate_policy.hpp"
#include "window/window_test_harness.hpp"

namespace {

namespace kg = kestrune_gui;
namespace wt = kestrune_gui::worker_thread;
using kestrune_test::GuiWithChannels;
using kestrune_test::WindowHarness;
using kg::FramePacer;
using kg::FrameRatePolicy;
using namespace std::chrono_literals;
using ms = std::chrono::milliseconds;

// What happened, in milliseconds after the start.
struct Step {
    enum Kind { Drawn, DrawnMoved, DrawnLast, Woken, TakenUnseen } kind;
    long at;
};

struct Expect {
    enum Kind {
        AtOnce,    // due already
        FullRate,  // within one full-rate period of the last step, not resting
        At,        // at `at` milliseconds plus `periods` full-rate periods
        Never,     // only a wake-up brings the next frame
    } kind;
    long at = 0;
    int periods = 0;
};

struct Case {
    std::string what;
    std::vector<Step> steps;
    bool visible;
    Expect expect;
    kg::FrameRates rates = kg::main_window_rates;
};

// A test program's window that rests for an hour: only a wake-up brings a frame.
constexpr kg::FrameRates resting_for_long{500ms, ms(3600 * 1000)};

TEST(FrameRate, FullWhileAnythingMovesIdleAfterTheQuietTimeNoneUnseenAtOnceWhenWoken) {
    // The main window's rates: 500 ms of quiet time, then 4 frames a second.
    ASSERT_EQ(kg::main_window_rates.quiet_time, 500ms);
    ASSERT_EQ(kg::main_window_rates.idle_period, ms(250));
    using S = Step;
    using E = Expect;
    const std::vector<Case> cases = {
        {"the first frame", {}, true, {E::AtOnce}},
        {"the first intake of a window not yet seen", {}, false, {E::AtOnce}},
        {"the frames after the first settle the layout at the full rate", {{S::Drawn, 0}}, true, {E::FullRate}},
        {"within the quiet time of the first frame", {{S::Drawn, 0}, {S::Drawn, 499}}, true, {E::FullRate}},
        {"at rest once the quiet time is over", {{S::Drawn, 0}, {S::Drawn, 500}}, true, {E::At, 750}},
        {"motion starts the quiet time anew",
         {{S::Drawn, 0}, {S::DrawnMoved, 400}, {S::Drawn, 899}},
         true,
         {E::FullRate}},
        {"and then rests", {{S::Drawn, 0}, {S::DrawnMoved, 400}, {S::Drawn, 900}}, true, {E::At, 1150}},
        {"a frame at rest in which nothing moved keeps the rest",
         {{S::Drawn, 0}, {S::Drawn, 600}, {S::Woken, 700}, {S::Drawn, 705}},
         true,
         {E::At, 955}},
        {"a frame at rest in which something moved: the full rate again",
         {{S::Drawn, 0}, {S::Drawn, 600}, {S::Woken, 700}, {S::DrawnMoved, 705}},
         true,
         {E::FullRate}},
        {"woken at rest: at once", {{S::Drawn, 0}, {S::Drawn, 600}, {S::Woken, 700}}, true, {E::At, 700}},
        {"woken twice at rest: the first counts",
         {{S::Drawn, 0}, {S::Drawn, 600}, {S::Woken, 700}, {S::Woken, 800}},
         true,
         {E::At, 700}},
        {"woken at the full rate: no sooner than the full rate allows",
         {{S::Drawn, 0}, {S::Drawn, 5}, {S::Woken, 6}},
         true,
         {E::At, 0, 1}},
        {"unseen: the idle rate, though things move", {{S::DrawnMoved, 0}, {S::TakenUnseen, 10}}, false, {E::At, 260}},
        {"unseen: a wake-up does not hurry the intake",
         {{S::Drawn, 0}, {S::TakenUnseen, 100}, {S::Woken, 150}},
         false,
         {E::At, 350}},
        {"unseen right after a frame", {{S::DrawnMoved, 0}}, false, {E::At, 250}},
        {"seen again while resting", {{S::Drawn, 0}, {S::Drawn, 600}, {S::TakenUnseen, 700}}, true, {E::At, 950}},
        {"seen again and woken",
         {{S::Drawn, 0}, {S::Drawn, 600}, {S::TakenUnseen, 700}, {S::Woken, 800}},
         true,
         {E::At, 800}},
        {"seen again after moving: the full rate", {{S::DrawnMoved, 0}, {S::TakenUnseen, 10}}, true, {E::AtOnce}},
        {"no next frame asked for", {{S::DrawnLast, 0}}, true, {E::Never}},
        {"no next frame asked for, then woken", {{S::DrawnLast, 0}, {S::Woken, 30}}, true, {E::At, 30}},
        {"full rate always: never rests", {{S::Drawn, 0}, {S::Drawn, 5000}}, true, {E::FullRate}, kg::full_rate_always},
        {"full rate always: unseen at the full rate too",
         {{S::Drawn, 0}, {S::TakenUnseen, 5000}},
         false,
         {E::At, 5000, 1},
         kg::full_rate_always},
        {"resting for long: no frame for an hour",
         {{S::Drawn, 0}, {S::Drawn, 600}},
         true,
         {E::At, 600 + 3600 * 1000},
         resting_for_long},
        {"resting for long, woken: at once",
         {{S::Drawn, 0}, {S::Drawn, 600}, {S::Woken, 900}},
         true,
         {E::At, 900},
         resting_for_long},
    };
    for (const auto& c : cases) {
        const FramePacer pacer(60);
        FrameRatePolicy policy(pacer, c.rates);
        const auto t0 = FrameRatePolicy::clock::now();
        auto last = t0;
        for (const Step s : c.steps) {
            last = t0 + ms(s.at);
            switch (s.kind) {
                case Step::Drawn: policy.drawn(last, false); break;
                case Step::DrawnMoved: policy.drawn(last, true); break;
                case Step::DrawnLast: policy.drawn(last, false, false); break;
                case Step::Woken: policy.woken(last); break;
                case Step::TakenUnseen: policy.taken_unseen(last); break;
            }
        }
        const auto due = policy.due(c.visible);
        switch (c.expect.kind) {
            case Expect::AtOnce: EXPECT_LE(due, last) << c.what; break;
            case Expect::FullRate:
                EXPECT_LE(due, last + pacer.period()) << c.what;
                EXPECT_FALSE(policy.resting()) << c.what;
                break;
            case Expect::At: EXPECT_EQ(due, t0 + ms(c.expect.at) + c.expect.periods * pacer.period()) << c.what; break;
            case Expect::Never: EXPECT_EQ(due, FrameRatePolicy::clock::time_point::max()) << c.what; break;
        }
    }
}

// While it moves on at the full rate, the frames keep their slots.
TEST(FrameRate, FullRateFramesKeepTheirSlots) {
    const FramePacer pacer(60);
    const auto p = pacer.period();
    FrameRatePolicy policy(pacer, kg::main_window_rates);
    const auto t0 = FrameRatePolicy::clock::now();
    policy.drawn(t0, true);
    EXPECT_EQ(policy.due(true), t0);  // the first frame never waits
    for (int i = 1; i <= 5; ++i) {
        policy.drawn(t0 + (i - 1) * p + 3ms, true);  // each frame took 3 ms
        EXPECT_EQ(policy.due(true), t0 + i * p);
    }
}

// Input as ImGui sees it in a frame.
TEST(FrameRate, InputInAFrame) {
    struct Case {
        std::string what;
        void (*set)(ImGuiIO&);
        bool input;
    };
    const std::vector<Case> cases = {
        {"nothing", [](ImGuiIO&) {}, false},
        {"the pointer where it was", [](ImGuiIO& io) { io.MousePos = ImVec2(10, 10); }, false},
        {"the pointer moved", [](ImGuiIO& io) { io.MouseDelta = ImVec2(1, 0); }, true},
        {"the pointer moved up", [](ImGuiIO& io) { io.MouseDelta = ImVec2(0, -1); }, true},
        {"a button held", [](ImGuiIO& io) { io.MouseDown[0] = true; }, true},
        {"another button held", [](ImGuiIO& io) { io.MouseDown[2] = true; }, true},
        {"a button released", [](ImGuiIO& io) { io.MouseReleased[0] = true; }, true},
        {"the wheel turned", [](ImGuiIO& io) { io.MouseWheel = -1; }, true},
        {"the wheel tilted", [](ImGuiIO& io) { io.MouseWheelH = 1; }, true},
        {"a key held", [](ImGuiIO& io) { io.KeysDown[65] = true; }, true},
        {"text typed", [](ImGuiIO& io) { io.InputQueueCharacters.push_back('a'); }, true},
    };
    for (const auto& c : cases) {
        ImGuiIO io;
        c.set(io);
        EXPECT_EQ(kg::input_in_frame(io), c.input) << c.what;
    }
}

// What the main window's frames count as motion: reports taken or waiting,
// the pointer, the wheel, a press and a drag of the side panel's edge, the
// "copied" notice until it goes; a window that only redraws does not move.
TEST(FrameRate, WhatMovesInTheMainWindow) {
    WindowHarness h;
    GuiWithChannels g;
    const ImVec2 away(600.0f, 300.0f);
    for (int i = 0; i < 3; ++i) h.frame(g.gui, away);
    EXPECT_FALSE(h.moved()) << "a redraw with nothing new";

    g.report(wt::ToMain::OutputLine{"one"});
    h.frame(g.gui, away);
    EXPECT_TRUE(h.moved()) << "a report taken";
    h.frame(g.gui, away);
    EXPECT_FALSE(h.moved()) << "nothing after it";

    g.report(wt::ToMain::OutputLine{"two"});
    g.report(wt::ToMain::N2NStarted{});
    h.frame(g.gui, away);
    EXPECT_TRUE(h.moved()) << "a report taken, one waiting";
    h.frame(g.gui, away);
    EXPECT_TRUE(h.moved()) << "the last report taken";
    h.frame(g.gui, away);
    EXPECT_FALSE(h.moved());

    // A view of the edge, once a second while traffic flows, is shown by the
    // frame that takes it; it does not keep the window from resting.
    g.report(wt::ToMain::EdgeView{});
    h.frame(g.gui, away);
    EXPECT_FALSE(h.moved()) << "a view of the edge taken";
    EXPECT_TRUE(g.gui.edge_view.has_value());
    g.report(wt::ToMain::OutputLine{"three"});
    g.report(wt::ToMain::EdgeView{});
    h.frame(g.gui, away);
    EXPECT_TRUE(h.moved()) << "a line taken, a view waiting";
    h.frame(g.gui, away);
    EXPECT_FALSE(h.moved()) << "the view taken";

    for (int i = 1; i <= 300; ++i) g.report(wt::ToMain::OutputLine{std::to_string(i)});
    h.frame(g.gui, away);
    EXPECT_TRUE(h.moved()) << "a lag report, lines waiting";
    for (int i = 0; i < 256; ++i) h.frame(g.gui, away);
    EXPECT_TRUE(h.moved()) << "the last line taken";
    h.frame(g.gui, away);
    EXPECT_FALSE(h.moved()) << "all taken";

    h.frame(g.gui, ImVec2(610.0f, 300.0f));
    EXPECT_TRUE(h.moved()) << "the pointer moved";
    h.frame(g.gui, ImVec2(610.0f, 300.0f));
    EXPECT_FALSE(h.moved()) << "the pointer resting";
    h.frame(g.gui, ImVec2(610.0f, 300.0f), false, -1.0f);
    EXPECT_TRUE(h.moved()) << "a scroll";
    h.frame(g.gui, ImVec2(610.0f, 300.0f));
    EXPECT_FALSE(h.moved()) << "after the scroll";

    // A press on the side panel's edge, held without moving: the drag goes on.
    const ImGuiWindow* config = h.window("config");
    const ImVec2 edge(config->Pos.x + config->Size.x, config->Pos.y + config->Size.y / 2);
    h.frame(g.gui, edge);
    h.frame(g.gui, edge, true);
    for (int i = 0; i < 3; ++i) {
        h.frame(g.gui, edge, true);
        EXPECT_TRUE(h.moved()) << "the side panel's edge held";
        EXPECT_TRUE(ImGui::IsAnyItemActive());
    }
    h.frame(g.gui, edge);
    EXPECT_TRUE(h.moved()) << "the release";
    h.frame(g.gui, edge);
    EXPECT_FALSE(h.moved()) << "after the drag";

    // "copied" shows for a while after a click on "Copy output", the pointer
    // resting: the frames go on until it is gone, then rest.
    const auto* copy = h.items().find("Copy output");
    ASSERT_NE(copy, nullptr);
    const ImVec2 on_copy = copy->rect.GetCenter();
    h.frame(g.gui, on_copy);
    h.click(g.gui, on_copy);
    ASSERT_TRUE(g.gui.copied_at.has_value());
    const int notice_frames = int(kg::copied_notice_seconds / ImGui::GetIO().DeltaTime);
    int moving = 0;
    for (int i = 0; i < notice_frames + 5; ++i) {
        h.frame(g.gui, on_copy);
        moving += h.moved() ? 1 : 0;
        if (!h.moved()) break;
    }
    EXPECT_GE(moving, notice_frames - 2) << "the notice shows";
    EXPECT_LE(moving, notice_frames + 2) << "and goes";
    EXPECT_FALSE(h.moved()) << "gone: nothing moves";
}

// The window's wake-up for reports: a view of the edge waits for the next
// frame (a few a second at rest) and draws none of its own; a line or a state
// report wakes the window, also while a view waits before it.
TEST(FrameRate, AViewWaitsForTheNextFrameOtherReportsWakeTheWindow) {
    GuiWithChannels g;
    int wakes = 0;
    g.gui.wake_on_report([&wakes] { ++wakes; });
    g.report(wt::ToMain::EdgeView{});
    EXPECT_EQ(wakes, 0) << "a view";
    g.report(wt::ToMain::OutputLine{"one"});
    EXPECT_EQ(wakes, 1) << "a line behind a waiting view";
    while (g.gui.take_one_report() || g.gui.from_worker.waiting()) {}
    g.report(wt::ToMain::N2NStarted{});
    EXPECT_EQ(wakes, 2) << "a state report";
    g.gui.wake_on_report({});
}

}  // namespace
