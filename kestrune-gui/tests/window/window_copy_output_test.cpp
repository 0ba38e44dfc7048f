// "Copy output" in the side panel, headless: what a click hands to the
// clipboard, where the button sits, and the "copied" notice.
#include <gtest/gtest.h>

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
using kg::Status;

const std::string replacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr int frames_per_second = 60;            // the harness's frame time

// The drawn text "copied", if the side panel shows it.
std::optional<DrawnText> copied_notice(const WindowHarness& h) {
    for (const auto& t : h.texts("config"))
        if (t.text == "copied") return t;
    return std::nullopt;
}

// Both ends are included: numbered(2, 101) gives 100 lines.
Strings numbered(int first, int last) {
    Strings lines;
    for (int i = first; i <= last; ++i) lines.push_back("line " + std::to_string(i));
    return lines;
}

// The newline goes before every line but the first, so none trails at the end, and a single empty
// line gives an empty text.
std::string joined(const Strings& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
    return text;
}

// Compared exactly, without a tolerance, because a button that stays in place must not shift by
// even a fraction of a pixel.
bool same_rect(const ImRect& a, const ImRect& b) {
    return a.Min.x == b.Min.x && a.Min.y == b.Min.y && a.Max.x == b.Max.x && a.Max.y == b.Max.y;
}

TEST(CopyOutput, ClickHandsThePaneLinesToTheClipboardOldestFirstLfBetween) {
    struct Case {
        std::string name;
        Strings sent;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"one line", {"edge started"}, "edge started"},
        {"one empty line", {""}, ""},
        {"UTF-8 and U+FFFD unchanged, empty and blank lines kept",
         {"Grüße aus Köln — 你好 📢", "bad byte " + replacement + " here", "", "  ", "tab\there"},
         "Grüße aus Köln — 你好 📢\nbad byte " + replacement + " here\n\n  \ntab\there"},
        {"a NUL shows as U+FFFD and does not cut the text",
         {std::string("before\0after", 12), "next"},
         "before" + replacement + "after\nnext"},
        {"100 lines", numbered(1, 100), joined(numbered(1, 100))},
        {"101 lines: the oldest is gone", numbered(1, 101), joined(numbered(2, 101))},
    };
    for (const auto& c : cases) {
        WindowHarness h;
        GuiWithChannels g;
        show_lines(h, g, c.sent);
        ASSERT_NE(h.items().find("Copy output"), nullptr) << c.name;
        // Empty before the click, so the text found afterwards must come from it.
        EXPECT_EQ(h.clipboard_text(), std::nullopt) << c.name;

        h.click(g.gui, h.centre_of("Copy output"));
        // For the single empty line this expects an empty string, which is not the same as
        // nullopt: the click did hand something over.
        EXPECT_EQ(h.clipboard_text(), c.expected) << c.name;
        EXPECT_EQ(kg::output_text({}, g.gui.output_lines), c.expected) << c.name;
        // Once per click, nothing for the worker, the status as it was.
        h.frame(g.gui);
        // One more frame without a click reads as nullopt, so the text was not handed over a
        // second time.
        EXPECT_EQ(h.clipboard_text(), std::nullopt) << c.name;
        EXPECT_TRUE(g.take_commands().empty()) << c.name;
        EXPECT_EQ(g.gui.status, Status::Stopped) << c.name;
    }
}

TEST(CopyOutput, NoLinesNoButton) {
    WindowHarness h;
    GuiWithChannels g;
    for (int i = 0; i < 3; ++i) h.frame(g.gui);
    EXPECT_EQ(h.items().find("Copy output"), nullptr);
    // The exact list also shows that no label or gap text stands in for the missing button.
    EXPECT_EQ(h.text_strings("config"), (Strings{"Status: Stopped", "Start"}));
    EXPECT_EQ(kg::output_text({}, {}), "");

    // The first line brings it, in the same frame.
    g.report(wt::ToMain::OutputLine{"first"});
    h.frame(g.gui);
    EXPECT_NE(h.items().find("Copy output"), nullptr);
}

TEST(CopyOutput, ButtonStaysBelowTheStartStopPlaceInEveryStatus) {
    // At double scale the same relations must hold, so the expected positions come from the style
    // and the text size rather than from fixed pixels.
    for (const float scale : {1.0f, 2.0f}) {
        WindowHarness h(scale);
        GuiWithChannels g;
        show_lines(h, g, {"a line"});
        const auto* start = h.items().find("Start");
        ASSERT_NE(start, nullptr);
        // The rectangles are copied out, because the record pointers may not outlast the next
        // frame, which records its items anew.
        const ImRect start_rect = start->rect;
        const ImGuiStyle& style = ImGui::GetStyle();
        const auto* copy = h.items().find("Copy output");
        ASSERT_NE(copy, nullptr);
        const ImRect copy_rect = copy->rect;
        EXPECT_EQ(copy->window, "config");
        EXPECT_FLOAT_EQ(copy_rect.Min.y, start_rect.Max.y + style.ItemSpacing.y);
        EXPECT_FLOAT_EQ(copy_rect.Min.x, start_rect.Min.x);
        EXPECT_FLOAT_EQ(copy_rect.GetHeight(), start_rect.GetHeight());
        // It ends where "copied" needs its room.
        EXPECT_FLOAT_EQ(copy_rect.Max.x, start_rect.Max.x - style.ItemSpacing.x - ImGui::CalcTextSize("copied").x);

        // Starting and stopping show neither Start nor Stop, yet the copy button must not move up
        // into the gap.
        const std::vector<std::pair<Status, Strings>> statuses = {
            {Status::StartingN2N, {"Status: StartingN2N", "Copy output"}},
            {Status::Running, {"Status: Running", "Stop", "Copy output"}},
            {Status::StoppingN2N, {"Status: StoppingN2N", "Copy output"}},
            {Status::Stopped, {"Status: Stopped", "Start", "Copy output"}},
        };
        for (const auto& [status, shown] : statuses) {
            // Setting the status directly tests the layout alone, with no worker messages
            // involved.
            g.gui.status = status;
            h.frame(g.gui);
            EXPECT_EQ(h.text_strings("config"), shown) << kg::status_text(status);
            const auto* now = h.items().find("Copy output");
            ASSERT_NE(now, nullptr) << kg::status_text(status);
            EXPECT_TRUE(same_rect(now->rect, copy_rect)) << kg::status_text(status);
        }
    }
}

TEST(CopyOutput, CopiedShowsBesideTheButtonForAMoment) {
    WindowHarness h;
    GuiWithChannels g;
    show_lines(h, g, {"one", "two"});
    EXPECT_FALSE(copied_notice(h));
    // Kept for the second click further down, which lands only if the button is still in this
    // place.
    const ImVec2 copy = h.centre_of("Copy output");

    h.click(g.gui, copy);
    ASSERT_TRUE(h.clipboard_text());
    // In the frame of the click, on the button's row, right of it, within the panel.
    const auto notice = copied_notice(h);
    ASSERT_TRUE(notice);
    const ImRect button = h.items().find("Copy output")->rect;
    // The pixel of slack here, and the half pixel at the panel's edge below, allow for rounding of
    // text positions.
    EXPECT_GT(notice->min.x, button.Max.x - 1.0f);
    EXPECT_GE(notice->min.y, button.Min.y);
    EXPECT_LE(notice->max.y, button.Max.y);
    const ImGuiWindow* config = h.window("config");
    EXPECT_LE(notice->max.x, config->Pos.x + config->Size.x - ImGui::GetStyle().WindowPadding.x + 0.5f);

    // Still there after 1.3 s, gone after 1.7 s; the button has not moved.
    const int shown_frames = frames_per_second * 13 / 10, gone_frames = frames_per_second * 17 / 10;
    // At 60 frames a second the two limits are frames 78 and 102. Counting starts at 1 because the
    // click's own frame already showed the notice: 77 more frames here, then 24 in the second
    // loop.
    for (int i = 1; i < shown_frames; ++i) h.frame(g.gui);
    EXPECT_TRUE(copied_notice(h));
    for (int i = shown_frames; i < gone_frames; ++i) h.frame(g.gui);
    EXPECT_FALSE(copied_notice(h));
    EXPECT_TRUE(same_rect(h.items().find("Copy output")->rect, button));

    // A new line and a new click: the new text, the notice again.
    g.report(wt::ToMain::OutputLine{"three"});
    // This frame lets the window take in the new line before the click copies the output.
    h.frame(g.gui);
    h.click(g.gui, copy);
    EXPECT_EQ(h.clipboard_text(), "one\ntwo\nthree");
    EXPECT_TRUE(copied_notice(h));
}

}  // namespace
