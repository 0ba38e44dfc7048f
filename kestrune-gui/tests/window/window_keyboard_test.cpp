// The window's keyboard, headless: Tab and Shift+Tab move a visible focus
// between the side panel's buttons, Space and Enter press the focused one,
// Ctrl+C copies the output; what each frame shows and sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "main/window/copy_output.hpp"
#include "window/window_test_harness.hpp"

namespace {

namespace kg = kestrune_gui;
namespace wt = kestrune_gui::worker_thread;
using kestrune_test::GuiWithChannels;
using kestrune_test::WindowHarness;
using kg::Key;
using kg::KeyPress;
using kg::Status;
using Strings = std::vector<std::string>;

const KeyPress tab{Key::Tab};
const KeyPress shift_tab{Key::Tab, true};
const KeyPress space{Key::Space};
const KeyPress enter{Key::Enter};
const KeyPress ctrl_c{Key::C, false, true};

ImU32 ring_colour() { return ImGui::GetColorU32(ImGuiCol_NavHighlight); }

// The button the focus ring is drawn around, by its label; empty when no ring
// is drawn, "?" when one is drawn around no button.
std::string ringed_button(const WindowHarness& h) {
    const auto ring = h.box_of_colour("config", ring_colour());
    if (!ring) return "";
    for (const auto& item : h.items().items) {
        if (item.window != "config" || item.label.empty()) continue;
        const bool around = ring->Min.x < item.rect.Min.x && ring->Min.y < item.rect.Min.y &&
                            ring->Max.x > item.rect.Max.x && ring->Max.y > item.rect.Max.y;
        // Close around it, not around the whole panel.
        const bool close = item.rect.Min.x - ring->Min.x < 6.0f && ring->Max.y - item.rect.Max.y < 6.0f;
        if (around && close) return item.label;
    }
    return "?";
}

void add_lines(GuiWithChannels& g, WindowHarness& h, int n) {
    for (int i = 0; i < n; ++i) {
        g.report(wt::ToMain::OutputLine{"line " + std::to_string(i)});
        h.frame(g.gui);
    }
}

TEST(WindowKeyboard, FirstTabFocusesStartSpaceStartsAndTheFocusStaysForStop) {
    WindowHarness h;
    GuiWithChannels g;
    h.frame(g.gui);
    h.frame(g.gui);
    EXPECT_EQ(ringed_button(h), "");  // no focus before the first Tab
    // Space and Enter without a focus press nothing.
    h.press(g.gui, {space, enter});
    EXPECT_EQ(g.gui.status, Status::Stopped);

    h.press(g.gui, {tab});
    EXPECT_EQ(ringed_button(h), "Start");
    EXPECT_TRUE(g.take_commands().empty());

    h.press(g.gui, {space});
    // The frame of the press already shows the new status, as a click's does.
    EXPECT_EQ(g.gui.status, Status::StartingN2N);
    EXPECT_EQ(h.text_strings("config"), (Strings{"Status: StartingN2N"}));
    auto commands = g.take_commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<wt::ToWorker::StartN2N>(commands[0].value));
    // No button while starting: the keys press nothing, the focus waits.
    h.press(g.gui, {space, enter});
    EXPECT_TRUE(g.take_commands().empty());

    g.report(wt::ToMain::N2NStarted{});
    h.frame(g.gui);
    EXPECT_EQ(ringed_button(h), "Stop");
    h.press(g.gui, {enter});
    EXPECT_EQ(g.gui.status, Status::StoppingN2N);
    commands = g.take_commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<wt::ToWorker::StopN2N>(commands[0].value));

    g.report(wt::ToMain::N2NStopped{});
    h.frame(g.gui);
    EXPECT_EQ(ringed_button(h), "Start");
}

TEST(WindowKeyboard, TabAndShiftTabWalkTheShownButtonsBothWays) {
    struct Case {
        const char* name;
        bool starting;  // Start pressed: no button at its place
        std::vector<KeyPress> keys;
        std::string ringed;
    };
    const std::vector<Case> cases = {
        {"tab", false, {tab}, "Start"},
        {"tab_tab", false, {tab, tab}, "Copy output"},
        {"tab_wraps", false, {tab, tab, tab}, "Start"},
        {"shift_tab_first", false, {shift_tab}, "Copy output"},
        {"shift_tab_back", false, {tab, tab, shift_tab}, "Start"},
        {"shift_tab_wraps", false, {tab, shift_tab}, "Copy output"},
        {"while_starting", true, {tab}, "Copy output"},
        {"while_starting_stays", true, {tab, tab, shift_tab}, "Copy output"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WindowHarness h;
        GuiWithChannels g;
        add_lines(g, h, 2);  // "Copy output" below Start
        if (c.starting) g.gui.click_start();
        h.frame(g.gui);
        for (const auto& key : c.keys) h.press(g.gui, {key});
        h.frame(g.gui);
        EXPECT_EQ(ringed_button(h), c.ringed);
        (void)g.take_commands();
    }
}

TEST(WindowKeyboard, CtrlCAndEnterOnCopyOutputCopyAsTheButtonDoes) {
    WindowHarness h;
    GuiWithChannels g;
    h.frame(g.gui);
    h.press(g.gui, {ctrl_c});  // nothing to copy: the clipboard stays as it is
    EXPECT_EQ(h.clipboard_text(), std::nullopt);

    g.report(wt::ToMain::N2NProblem{
        wt::EdgeProblem{.kind = wt::EdgeProblem::Kind::SetupFailed, .text = "The edge failed."}});
    h.frame(g.gui);
    add_lines(g, h, 3);
    const std::string expected = kg::output_text("The edge failed.", g.gui.output_lines);

    h.press(g.gui, {KeyPress{Key::C}});  // C alone is no copy
    EXPECT_EQ(h.clipboard_text(), std::nullopt);
    h.press(g.gui, {ctrl_c});
    EXPECT_EQ(h.clipboard_text(), expected);
    const auto shown = h.text_strings("config");
    EXPECT_NE(std::find(shown.begin(), shown.end(), "copied"), shown.end());
    EXPECT_EQ(ringed_button(h), "");  // Ctrl+C moves no focus

    h.frame(g.gui);
    h.press(g.gui, {tab, tab});
    EXPECT_EQ(h.clipboard_text(), std::nullopt);
    EXPECT_EQ(ringed_button(h), "Copy output");
    h.press(g.gui, {enter});
    EXPECT_EQ(h.clipboard_text(), expected);
    h.press(g.gui, {space});
    EXPECT_EQ(h.clipboard_text(), expected);
    EXPECT_EQ(g.gui.status, Status::Stopped);
    EXPECT_TRUE(g.take_commands().empty());
}

}  // namespace
