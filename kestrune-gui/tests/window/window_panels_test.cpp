// The window's real per-frame update, headless: what each frame shows and sends.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fixtures/log_capture.hpp"
#include "window/window_test_harness.hpp"

namespace {

namespace kg = kestrune_gui;
namespace wt = kestrune_gui::worker_thread;
using kestrune_test::GuiWithChannels;
using kestrune_test::WindowHarness;
using Strings = std::vector<std::string>;
using kg::Status;

// Expected start of the version row's second text once an update result holds a version. The
// version follows it directly, so "9.9.9" must appear as this prefix plus "9.9.9" in one string.
const std::string loudspeaker_prefix = "📢 new version: ";
const std::string fetch_failed = "❌ fetching version failed";
const std::string replacement = "\xEF\xBF\xBD";  // U+FFFD

// The four strings all differ, so the comparison with the sent command also catches two fields
// that were swapped on the way.
kg::settings::ConnectionSettings distinct_settings() {
    return {.supernode = "sn.example.test:10090",
            .channel = "harborguild",
            .key = "mudorqtel",
            .direct_to_supernode = true,
            .device = "tap7"};
}

// The panel's content box: inside its window padding.
float content_right(const WindowHarness& h, const std::string& window) {
    // The window has to have been through a frame first: position and size are read from its last
    // layout, and the pointer is used without a check.
    const ImGuiWindow* w = h.window(window);
    return w->Pos.x + w->Size.x - ImGui::GetStyle().WindowPadding.x;
}

TEST(WindowPanels, StartViewShowsStoppedStartAndABareVersionRow) {
    WindowHarness h;
    GuiWithChannels g;
    // More than one frame is needed because the bottom panel draws nothing on its first, and its
    // text is measured below.
    for (int i = 0; i < 3; ++i) h.frame(g.gui);

    EXPECT_EQ(h.text_strings("config"), (Strings{"Status: Stopped", "Start"}));
    const auto* start = h.items().find("Start");
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->window, "config");
    const ImGuiWindow* config = h.window("config");
    const float padding = ImGui::GetStyle().WindowPadding.x;
    EXPECT_FLOAT_EQ(start->rect.Min.x, config->Pos.x + padding);  // stretched to the panel's width
    EXPECT_FLOAT_EQ(start->rect.Max.x, content_right(h, "config"));
    EXPECT_EQ(h.items().find("Stop"), nullptr);

    const auto bottom = h.texts("bottom");
    ASSERT_EQ(bottom.size(), 1u);
    EXPECT_EQ(bottom[0].text, "0.1.0");
    // The separator may stand anywhere from the version's right edge to four item spacings beyond
    // it, but has to cover the height of the text.
    EXPECT_TRUE(h.has_vertical_line("bottom", bottom[0].max.x, bottom[0].max.x + 4 * ImGui::GetStyle().ItemSpacing.x,
                                    bottom[0].min.y, bottom[0].max.y));
    EXPECT_TRUE(h.text_strings("central").empty());
    // Reports are taken inside frames, so the window has to ask for another frame even when
    // nothing has happened, or a later report would wait for user input.
    EXPECT_TRUE(h.repaint_requested());
    EXPECT_TRUE(g.take_commands().empty());
}

TEST(WindowPanels, StartClickShowsStartingAtOnceAndSendsTheSettingsOnce) {
    WindowHarness h;
    GuiWithChannels g(distinct_settings());
    h.frame(g.gui);
    h.frame(g.gui);
    // The position is kept because the button is gone after the click, and the second click below
    // has to land on the same, now empty, place.
    const ImVec2 start = h.centre_of("Start");

    h.click(g.gui, start);
    EXPECT_EQ(g.gui.status, Status::StartingN2N);
    // The frame of the click already shows the new status and no button.
    EXPECT_EQ(h.text_strings("config"), (Strings{"Status: StartingN2N"}));
    EXPECT_EQ(h.items().find("Stop"), nullptr);
    // Taking the commands also empties the queue. That is why the later check for an empty list
    // proves that the second click sent nothing, rather than finding this first command again.
    auto commands = g.take_commands();
    ASSERT_EQ(commands.size(), 1u);
    const auto* sent = std::get_if<wt::ToWorker::StartN2N>(&commands[0].value);
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->settings, distinct_settings());

    // No button while starting: clicking where Start was does nothing.
    h.click(g.gui, start);
    h.frame(g.gui);
    EXPECT_EQ(h.items().find("Start"), nullptr);
    EXPECT_EQ(h.text_strings("config"), (Strings{"Status: StartingN2N"}));
    EXPECT_TRUE(g.take_commands().empty());
}

TEST(WindowPanels, StopClickShowsStoppingAtOnceAndSendsStopOnce) {
    WindowHarness h;
    GuiWithChannels g;
    g.report(wt::ToMain::N2NStarted{});
    h.frame(g.gui);
    EXPECT_EQ(h.text_strings("config"), (Strings{"Status: Running", "Stop"}));

    h.click(g.gui, h.centre_of("Stop"));
    // The click itself moves the status on, before any answer from the worker. That removes the
    // button, so a second click cannot send the command again.
    EXPECT_EQ(g.gui.status, Status::StoppingN2N);
    EXPECT_EQ(h.text_strings("config"), (Strings{"Status: StoppingN2N"}));
    auto commands = g.take_commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<wt::ToWorker::StopN2N>(commands[0].value));
    h.frame(g.gui);
    EXPECT_EQ(h.items().find("Start"), nullptr);
    EXPECT_EQ(h.items().find("Stop"), nullptr);
}

// All eight pairs of status and report are tried, including a started report while stopping and a
// stopped report while already stopped. The report decides the status whatever the window believed
// before, and applying it sends no command back.
TEST(WindowPanels, StartedAndStoppedReportsWinFromEveryStatus) {
    struct Case {
        wt::ToMain report;
        Status expected;
        Strings shown;
    };
    const std::vector<Case> cases = {
        {wt::ToMain::N2NStarted{}, Status::Running, {"Status: Running", "Stop"}},
        {wt::ToMain::N2NStopped{}, Status::Stopped, {"Status: Stopped", "Start"}},
    };
    for (const Status from : {Status::Stopped, Status::StartingN2N, Status::Running, Status::StoppingN2N}) {
        for (const auto& c : cases) {
            WindowHarness h;
            GuiWithChannels g;
            g.gui.status = from;
            g.report(c.report);
            h.frame(g.gui);  // applied before drawing: shown in this frame
            EXPECT_EQ(g.gui.status, c.expected) << kg::status_text(from);
            EXPECT_EQ(h.text_strings("config"), c.shown) << kg::status_text(from);
            EXPECT_TRUE(g.take_commands().empty());
        }
    }
}

TEST(WindowPanels, QueuedReportsAreAppliedOnePerFrameInOrder) {
    WindowHarness h;
    GuiWithChannels g;
    h.frame(g.gui);  // nothing waiting; the auto-sized bottom panel is hidden on its first frame
    g.report(wt::ToMain::OutputLine{"one"});
    g.report(wt::ToMain::N2NStarted{});
    g.report(wt::ToMain::OutputLine{"two"});
    g.report(wt::ToMain::UpdateInfoResult{wt::UpdateInfo{"9.9.9"}});
    g.report(wt::ToMain::N2NStopped{});

    struct Shown {
        Strings config, central, bottom;
    };
    // One row for each frame, with one report more applied in each. Frame 2 applies the start
    // between the two lines, so "two" appears only in frame 3: order holds across different kinds
    // of report. The sixth row has no report left and has to equal the fifth, which shows that an
    // empty queue changes nothing.
    const std::vector<Shown> frames = {
        {{"Status: Stopped", "Start", "Copy output"}, {"one"}, {"0.1.0"}},
        {{"Status: Running", "Stop", "Copy output"}, {"one"}, {"0.1.0"}},
        {{"Status: Running", "Stop", "Copy output"}, {"one", "two"}, {"0.1.0"}},
        {{"Status: Running", "Stop", "Copy output"}, {"one", "two"}, {"0.1.0", loudspeaker_prefix + "9.9.9"}},
        {{"Status: Stopped", "Start", "Copy output"}, {"one", "two"}, {"0.1.0", loudspeaker_prefix + "9.9.9"}},
        {{"Status: Stopped", "Start", "Copy output"}, {"one", "two"}, {"0.1.0", loudspeaker_prefix + "9.9.9"}},
    };
    for (std::size_t i = 0; i < frames.size(); ++i) {
        h.frame(g.gui);
        EXPECT_EQ(h.text_strings("config"), frames[i].config) << "frame " << i + 1;
        EXPECT_EQ(h.text_strings("central"), frames[i].central) << "frame " << i + 1;
        EXPECT_EQ(h.text_strings("bottom"), frames[i].bottom) << "frame " << i + 1;
    }
}

TEST(WindowPanels, AFrameThatLearnsOfLostReportsTakesNone) {
    WindowHarness h;
    GuiWithChannels g;
    // The channel keeps 256 reports, so the 257th line pushes out exactly one, "1". The first
    // frame is spent on learning of the loss, and the second takes the oldest one kept, "2".
    for (int i = 1; i <= 257; ++i) g.report(wt::ToMain::OutputLine{std::to_string(i)});
    h.frame(g.gui);  // the oldest was overwritten: this frame hears of the loss only
    EXPECT_TRUE(g.gui.output_lines.empty());
    h.frame(g.gui);
    EXPECT_EQ(h.text_strings("central"), (Strings{"2"}));
}

// Behind or amid a flood of lines, taking one report a frame, the window still
// gets every state report and the update result; only lines are lost.
TEST(WindowPanels, StateReportsAndTheUpdateResultGetThroughAFloodOfLines) {
    // Each report comes with a test for its visible effect, so the loop below can stop at the
    // first frame in which the window has applied it.
    struct Report {
        wt::ToMain report;
        std::function<bool(const kg::KestruneGui&)> applied;
    };
    const std::vector<Report> reports = {
        {wt::ToMain::N2NStarted{}, [](const kg::KestruneGui& gui) { return gui.status == Status::Running; }},
        {wt::ToMain::N2NStopped{}, [](const kg::KestruneGui& gui) { return gui.status == Status::Stopped; }},
        {wt::ToMain::UpdateInfoResult{wt::UpdateInfo{"2.0.0"}},
         [](const kg::KestruneGui& gui) { return gui.update_info.has_value(); }},
    };
    struct Flood {
        int before, after;  // lines sent at once before and after the report
        int per_frame;      // then lines sent between frames, for ever
    };
    // In a plain queue of 256, 300 lines sent after the report would push it out, as 301 entries
    // leave no room for the first 45. The cases with lines per frame add more than the single
    // report a frame takes away, so the backlog never drains and waiting for a quiet moment would
    // not help.
    for (const Flood f : {Flood{0, 300, 0}, Flood{10, 1000, 0}, Flood{255, 100000, 0}, Flood{0, 0, 17},
                          Flood{100, 1000, 17}, Flood{300, 300, 300}}) {
        for (const auto& r : reports) {
            WindowHarness h;
            GuiWithChannels g;
            // The starting status has to differ from the one the report brings. Otherwise the test
            // for its effect would hold before the first frame and the loop would end without
            // having checked anything.
            g.gui.status = std::holds_alternative<wt::ToMain::N2NStarted>(r.report.value) ? Status::StartingN2N
                                                                                          : Status::StoppingN2N;
            int line = 0;
            // The counter lives outside the lambda, so numbering runs on from one call to the next
            // and no two lines of a case are equal.
            const auto lines = [&](int n) {
                for (int i = 0; i < n; ++i) g.report(wt::ToMain::OutputLine{"line " + std::to_string(++line)});
            };
            lines(f.before);
            g.report(r.report);
            lines(f.after);
            int frames = 0;
            // The cap of 1000 lies above the limit of 512 checked below. A late report therefore
            // still fails with its real frame count, while a lost one cannot keep the loop running
            // for ever.
            for (; frames < 1000 && !r.applied(g.gui); ++frames) {
                h.frame(g.gui);
                lines(f.per_frame);
            }
            EXPECT_TRUE(r.applied(g.gui)) << f.before << " + " << f.after << " + " << f.per_frame << " a frame";
            // Never later than the lines that were ahead of it and kept, taken one a frame, with lag frames between.
            EXPECT_LE(frames, 2 * 256) << f.before << " + " << f.after << " + " << f.per_frame << " a frame";
        }
    }
}

TEST(WindowPanels, OutputPaneHoldsTheLastHundredLinesOldestFirst) {
    WindowHarness h(1.0f, ImVec2(1024.0f, 2400.0f));  // tall enough to show all of them
    GuiWithChannels g;
    Strings sent;
    for (int i = 1; i <= 101; ++i) sent.push_back(i == 50 ? "" : "line " + std::to_string(i));
    for (int i = 0; i < 100; ++i) g.report(wt::ToMain::OutputLine{sent[i]});
    for (int i = 0; i < 100; ++i) h.frame(g.gui);

    auto expected = [&](int first, int last) {
        Strings e;
        for (int i = first; i <= last; ++i)
            if (!sent[i - 1].empty()) e.push_back(sent[i - 1]);
        return e;
    };
    EXPECT_EQ(g.gui.output_lines.size(), 100u);
    EXPECT_EQ(h.text_strings("central"), expected(1, 100));
    // The empty line is a row of its own.
    const auto texts = h.texts("central");
    const float row = texts[1].min.y - texts[0].min.y;
    EXPECT_NEAR(texts[49].min.y - texts[48].min.y, 2 * row, 0.5f);  // line 49 to line 51

    g.report(wt::ToMain::OutputLine{sent[100]});
    h.frame(g.gui);
    EXPECT_EQ(g.gui.output_lines.size(), 100u);
    EXPECT_EQ(g.gui.output_lines.front(), "line 2");
    EXPECT_EQ(h.text_strings("central"), expected(2, 101));
}

TEST(WindowPanels, OutputPaneShowsControlCharactersAsReplacements) {
    // One replacement stands for one character, not one byte: the two bytes C2 85 are a single
    // control character. Only the escape byte of a colour sequence is replaced, and "[31m" stays
    // as plain text. A lead byte without its continuation is replaced alone, keeping the "(" after
    // it. The explicit length 7 is needed because the string would otherwise end at its zero byte.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "plain"},
        {"\x1b[31mred\x1b[0m", replacement + "[31mred" + replacement + "[0m"},
        {"a\tb\rc\x7f", "a" + replacement + "b" + replacement + "c" + replacement},
        {"next\xC2\x85line é", "next" + replacement + "line é"},
        {std::string("nul\0end", 7), "nul" + replacement + "end"},
        {"bad \xC3(", "bad " + replacement + "("},
    };
    WindowHarness h;
    GuiWithChannels g;
    for (const auto& [line, shown] : cases) g.report(wt::ToMain::OutputLine{line});
    // Six reports need six frames, one each; the loop runs one more.
    for (std::size_t i = 0; i <= cases.size(); ++i) h.frame(g.gui);
    Strings expected;
    for (const auto& [line, shown] : cases) expected.push_back(shown);
    EXPECT_EQ(h.text_strings("central"), expected);
}

TEST(WindowPanels, OutputPaneFollowsNewLinesOnlyWhileAtTheEnd) {
    WindowHarness h(1.0f, ImVec2(800.0f, 300.0f));
    GuiWithChannels g;
    for (int i = 1; i <= 40; ++i) g.report(wt::ToMain::OutputLine{"line " + std::to_string(i)});
    // Forty frames take the forty lines, and two more let the scroll position catch up with the
    // full content.
    for (int i = 0; i < 42; ++i) h.frame(g.gui);
    auto* central = h.window("central");
    // The scrolling pane is a child window of "central" and is looked up by its parent, so the
    // test does not depend on the child's own name.
    ImGuiWindow* output = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->ParentWindow == central) output = w;
    ASSERT_NE(output, nullptr);
    // Without an overflow both scroll values would be zero, and the check for being at the end
    // would pass without proving anything.
    ASSERT_GT(output->ScrollMax.y, 0.0f);
    EXPECT_EQ(output->Scroll.y, output->ScrollMax.y);
    EXPECT_EQ(h.text_strings("central").back(), "line 40");

    // Scrolled up, the view stays where the user put it.
    const ImVec2 over = output->Rect().GetCenter();
    h.frame(g.gui, over, false, 3.0f);
    h.frame(g.gui, over);
    const float scrolled = output->Scroll.y;
    // The wheel has to have left the end, or the next checks would test the following case
    // instead.
    ASSERT_LT(scrolled, output->ScrollMax.y);
    g.report(wt::ToMain::OutputLine{"line 41"});
    // The first frame takes the report and adds the line; the second would show a jump caused by
    // the longer content.
    h.frame(g.gui, over);
    h.frame(g.gui, over);
    EXPECT_EQ(output->Scroll.y, scrolled);
    EXPECT_NE(h.text_strings("central").back(), "line 41");

    // Back at the end, it follows again.
    h.frame(g.gui, over, false, -100.0f);
    h.frame(g.gui, over);
    g.report(wt::ToMain::OutputLine{"line 42"});
    h.frame(g.gui, over);
    h.frame(g.gui, over);
    EXPECT_EQ(output->Scroll.y, output->ScrollMax.y);
    EXPECT_EQ(h.text_strings("central").back(), "line 42");
}

TEST(WindowPanels, VersionRowShowsTheUpdateResultAtItsRightEnd) {
    WindowHarness h;
    GuiWithChannels g;
    h.frame(g.gui);
    h.frame(g.gui);
    EXPECT_EQ(h.text_strings("bottom"), (Strings{"0.1.0"}));

    // The own version is announced too: no comparison.
    const std::vector<std::pair<std::optional<wt::UpdateInfo>, std::string>> results = {
        {wt::UpdateInfo{"0.1.0"}, loudspeaker_prefix + "0.1.0"},
        {std::nullopt, fetch_failed},
        {wt::UpdateInfo{"2.0.0-βeta \"x\""}, loudspeaker_prefix + "2.0.0-βeta \"x\""},
        // A JSON escape can put any control character into the version.
        {wt::UpdateInfo{"1.\n2"}, loudspeaker_prefix + "1." + replacement + "2"},
        {wt::UpdateInfo{std::string("3\0\x1b[1m\xC2\x9B", 7)},
         loudspeaker_prefix + "3" + replacement + replacement + "[1m" + replacement},
    };
    // All results go to the same window, so exactly two texts each time means that a new result
    // replaces the one before, also when a failure follows a version.
    for (const auto& [info, shown] : results) {
        g.report(wt::ToMain::UpdateInfoResult{info});
        h.frame(g.gui);
        const auto texts = h.texts("bottom");
        ASSERT_EQ(texts.size(), 2u) << shown;
        EXPECT_EQ(texts[0].text, "0.1.0");
        EXPECT_EQ(texts[1].text, shown);  // emoji as glyphs, not the fallback '?'
        // Both limits together pin the text to the right: it may pass the content edge by half a
        // pixel at most and end less than three pixels before it.
        EXPECT_LE(texts[1].max.x, content_right(h, "bottom") + 0.5f) << shown;
        EXPECT_GT(texts[1].max.x, content_right(h, "bottom") - 3.0f) << shown;
        EXPECT_TRUE(h.has_vertical_line("bottom", texts[0].max.x, texts[1].min.x, texts[0].min.y, texts[0].max.y));
    }
}

TEST(WindowPanels, SidePanelStartsAt200PointsAndDragsNoNarrowerThan96) {
    struct Case {
        float scale;
        float drag_to_points;
        float expected_points;
    };
    // Widths are in points and multiplied by the scale for pixels. At scale 2 a drag to 30 points
    // ends at pixel 60, but the panel stops at 96 points, which is 192 pixels; 150 points gives
    // 300 pixels.
    for (const Case c :
         {Case{1.0f, 10.0f, 96.0f}, Case{1.0f, 350.0f, 350.0f}, Case{2.0f, 30.0f, 96.0f}, Case{2.0f, 150.0f, 150.0f}}) {
        WindowHarness h(c.scale, ImVec2(1600.0f, 1000.0f));
        GuiWithChannels g;
        h.frame(g.gui);
        h.frame(g.gui);
        const ImGuiWindow* config = h.window("config");
        EXPECT_FLOAT_EQ(config->Size.x, 200.0f * c.scale);
        const float y = config->Pos.y + config->Size.y / 2;
        h.drag(g.gui, ImVec2(200.0f * c.scale, y), ImVec2(c.drag_to_points * c.scale, y));
        h.frame(g.gui);
        EXPECT_FLOAT_EQ(config->Size.x, c.expected_points * c.scale) << c.scale << " " << c.drag_to_points;
        // The central panel has to start exactly at the new edge, so a resize leaves neither a gap
        // nor an overlap.
        EXPECT_FLOAT_EQ(h.window("central")->Pos.x, config->Pos.x + config->Size.x);
        EXPECT_EQ(g.gui.status, Status::Stopped);  // the drag clicked nothing
    }
}

TEST(WindowPanels, BottomPanelSpansTheWidthBelowTheSidePanelAtLeast20PointsHigh) {
    for (const float scale : {1.0f, 2.0f}) {
        for (const bool padded : {true, false}) {
            WindowHarness h(scale, ImVec2(900.0f, 700.0f));
            if (!padded) ImGui::GetStyle().WindowPadding.y = 0.0f;  // content alone is lower than 20 points
            GuiWithChannels g;
            for (int i = 0; i < 3; ++i) h.frame(g.gui);
            const ImGuiWindow* bottom = h.window("bottom");
            const ImGuiWindow* config = h.window("config");
            EXPECT_GE(bottom->Size.y, 20.0f * scale - 0.01f);
            if (!padded) {
                // Without padding the minimum alone sets the height, so it is checked exactly: 20
                // pixels at scale 1 and 40 at scale 2.
                EXPECT_FLOAT_EQ(bottom->Size.y, 20.0f * scale);
            }
            EXPECT_FLOAT_EQ(bottom->Pos.x, 0.0f);
            EXPECT_FLOAT_EQ(bottom->Size.x, 900.0f);
            EXPECT_FLOAT_EQ(bottom->Pos.y + bottom->Size.y, 700.0f);
            EXPECT_FLOAT_EQ(config->Pos.y + config->Size.y, bottom->Pos.y);
        }
    }
}

TEST(WindowPanels, ClosedReportChannelIsLoggedOnceAndTheWindowGoesOn) {
    kestrune_test::LogCapture::ensure_installed();
    const std::string lost = "main thread lost connection to worker thread";
    // Counts every occurrence in the captured text, which may already hold the message from
    // elsewhere. The checks therefore compare with the count taken before the window exists.
    auto count = [&] {
        const auto err = kestrune_test::LogCapture::console_err();
        std::size_t n = 0;
        for (auto p = err.find(lost); p != std::string::npos; p = err.find(lost, p + 1)) ++n;
        return n;
    };
    const std::size_t before = count();

    WindowHarness h;
    GuiWithChannels g;
    g.report(wt::ToMain::OutputLine{"a"});
    g.report(wt::ToMain::OutputLine{"b"});
    g.report(wt::ToMain::OutputLine{"c"});
    // Closing the channel does not drop what is queued. The next three frames still take "a", "b"
    // and "c", and only a frame that finds the queue empty learns that it is closed.
    g.reports.reset();  // the worker has gone
    for (int i = 0; i < 3; ++i) h.frame(g.gui);
    EXPECT_EQ(g.gui.output_lines.size(), 3u);
    EXPECT_EQ(count(), before);
    // Each of these five frames finds the channel closed, yet the message may be added only once.
    for (int i = 0; i < 5; ++i) h.frame(g.gui);
    EXPECT_EQ(count(), before + 1);
    EXPECT_NE(kestrune_test::LogCapture::console_err().find("[ERROR]"), std::string::npos);

    EXPECT_EQ(h.text_strings("central"), (Strings{"a", "b", "c"}));
    // Commands travel on a channel of their own, so Start still changes the status and sends its
    // command after the reports have ended.
    h.click(g.gui, h.centre_of("Start"));
    EXPECT_EQ(g.gui.status, Status::StartingN2N);
    EXPECT_EQ(g.take_commands().size(), 1u);
}

}  // namespace
