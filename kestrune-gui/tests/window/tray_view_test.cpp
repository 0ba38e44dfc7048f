// The notification area's icon as the window's state gives it: its picture,
// tooltip and menu, what a menu entry does, and the notices, one per change.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "main/tray/tray_command.hpp"
#include "main/tray/tray_notices.hpp"
#include "main/tray/tray_view.hpp"
#include "window/window_test_harness.hpp"

namespace kg = kestrune_gui;
namespace wt = kestrune_gui::worker_thread;
using kestrune_test::GuiWithChannels;
using Kind = wt::EdgeProblem::Kind;
using Menu = std::vector<kg::TrayCommand>;
using kg::TrayCommand;
using kg::TrayPicture;

namespace {

// A view from an edge that answers, without peers or traffic. The default address is the one the
// expected tooltips below spell out.
wt::EdgeView view_of(bool supernode_connected, const std::string& address = "10.205.226.187/24") {
    wt::EdgeView view;
    view.answering = true;
    view.supernode_connected = supernode_connected;
    view.address = address;
    return view;
}

// The two problems differ in kind and in text, so the notice tests can tell a repeated problem
// from a new one.
const wt::EdgeProblem not_answering{Kind::SupernodeNotAnswering, "The supernode is not reached: it does not answer."};
const wt::EdgeProblem no_program{Kind::NoProgram, "There is no edge program in the working directory."};

// set_up gets a fresh, stopped window, so each row has to list the whole sequence of clicks and
// worker messages that leads to its state.
struct ViewCase {
    const char* name;
    std::function<void(kg::KestruneGui&)> set_up;
    TrayPicture picture;
    std::string tooltip;
    Menu menu;
};

TEST(TrayView, FollowsTheWindowsStatusEdgeViewAndProblem) {
    // Start is offered when stopped and Stop when running; while starting or stopping there is
    // neither. The menus are compared as vectors, so the order of the entries counts too.
    const Menu show_start_quit{TrayCommand::ShowWindow, TrayCommand::Start, TrayCommand::Quit};
    const Menu show_stop_quit{TrayCommand::ShowWindow, TrayCommand::Stop, TrayCommand::Quit};
    const Menu show_quit{TrayCommand::ShowWindow, TrayCommand::Quit};
    // Connected needs three things at once: status Running, a view with the supernode connected,
    // and no problem. Stopped needs the stopped status and no problem. The other combinations in
    // the table show Trouble, including the ordinary moments of starting and stopping.
    const std::vector<ViewCase> cases{
        {"at start", [](kg::KestruneGui&) {}, TrayPicture::Stopped, "Status: Stopped", show_start_quit},
        {"starting", [](kg::KestruneGui& g) { g.click_start(); }, TrayPicture::Trouble, "Status: StartingN2N",
         show_quit},
        {"running, no view yet", [](kg::KestruneGui& g) { g.apply(wt::ToMain{wt::ToMain::N2NStarted{}}); },
         TrayPicture::Trouble, "Status: Running", show_stop_quit},
        {"running, supernode not heard",
         [](kg::KestruneGui& g) {
             g.apply(wt::ToMain{wt::ToMain::N2NStarted{}});
             // The address line depends on the view's address alone, so it appears although the
             // supernode is not connected.
             g.apply(wt::ToMain{wt::ToMain::EdgeView{view_of(false)}});
         },
         TrayPicture::Trouble, "Status: Running\nAddress: 10.205.226.187/24", show_stop_quit},
        {"connected",
         [](kg::KestruneGui& g) {
             g.apply(wt::ToMain{wt::ToMain::N2NStarted{}});
             g.apply(wt::ToMain{wt::ToMain::EdgeView{view_of(true)}});
         },
         TrayPicture::Connected, "Status: Running\nAddress: 10.205.226.187/24", show_stop_quit},
        {"connected, no address printed yet",
         [](kg::KestruneGui& g) {
             g.apply(wt::ToMain{wt::ToMain::N2NStarted{}});
             // With an empty address the tooltip loses its second line, with no newline left
             // behind, and the picture stays Connected.
             g.apply(wt::ToMain{wt::ToMain::EdgeView{view_of(true, "")}});
         },
         TrayPicture::Connected, "Status: Running", show_stop_quit},
        {"connected but a problem shown",
         [](kg::KestruneGui& g) {
             g.apply(wt::ToMain{wt::ToMain::N2NStarted{}});
             g.apply(wt::ToMain{wt::ToMain::EdgeView{view_of(true)}});
             // The problem outweighs the connected view for the picture, but leaves the tooltip
             // and the menu as they were.
             g.apply(wt::ToMain{wt::ToMain::N2NProblem{not_answering}});
         },
         TrayPicture::Trouble, "Status: Running\nAddress: 10.205.226.187/24", show_stop_quit},
        {"stopping",
         [](kg::KestruneGui& g) {
             g.apply(wt::ToMain{wt::ToMain::N2NStarted{}});
             g.apply(wt::ToMain{wt::ToMain::EdgeView{view_of(true)}});
             // The view outlives the click on Stop, so the address stays in the tooltip until the
             // edge has ended.
             g.click_stop();
         },
         TrayPicture::Trouble, "Status: StoppingN2N\nAddress: 10.205.226.187/24", show_quit},
        {"stopped after a launch failure",
         [](kg::KestruneGui& g) {
             g.click_start();
             g.apply(wt::ToMain{wt::ToMain::N2NProblem{no_program}});
             // The problem survives N2NStopped. That keeps the picture at Trouble, while Start is
             // on offer again for another try.
             g.apply(wt::ToMain{wt::ToMain::N2NStopped{}});
         },
         TrayPicture::Trouble, "Status: Stopped", show_start_quit},
        {"stopped again",
         [](kg::KestruneGui& g) {
             g.apply(wt::ToMain{wt::ToMain::N2NStarted{}});
             g.apply(wt::ToMain{wt::ToMain::EdgeView{view_of(true)}});
             // Here N2NStopped takes the view with it: the address goes from the tooltip, and
             // without a problem the picture returns to Stopped.
             g.apply(wt::ToMain{wt::ToMain::N2NStopped{}});
         },
         TrayPicture::Stopped, "Status: Stopped", show_start_quit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window per row, so that no status, view or problem carries over from the row
        // before.
        GuiWithChannels g;
        c.set_up(g.gui);
        const auto view = kg::tray_view(g.gui);
        EXPECT_EQ(view.picture, c.picture);
        EXPECT_EQ(view.tooltip, c.tooltip);
        EXPECT_EQ(view.menu, c.menu);
    }
}

TEST(TrayView, MenuLabels) {
    EXPECT_EQ(kg::menu_label(TrayCommand::ShowWindow), "Show Kestrune");
    EXPECT_EQ(kg::menu_label(TrayCommand::Start), "Start");
    EXPECT_EQ(kg::menu_label(TrayCommand::Stop), "Stop");
    EXPECT_EQ(kg::menu_label(TrayCommand::Quit), "Quit");
}

TEST(TrayCommand, StartAndStopDoWhatTheButtonsDoAndOnlyWhereTheyAreShown) {
    GuiWithChannels g;
    // None is returned both for a Stop that is ignored and for the Start accepted below, so the
    // outcome alone can't tell them apart. The commands sent to the worker have to be checked as
    // well.
    EXPECT_EQ(kg::apply_tray_command(g.gui, TrayCommand::Stop), kg::TrayOutcome::None);
    EXPECT_TRUE(g.take_commands().empty());
    EXPECT_EQ(kg::apply_tray_command(g.gui, TrayCommand::Start), kg::TrayOutcome::None);
    EXPECT_EQ(g.gui.status, kg::Status::StartingN2N);
    // Taking the commands also empties the queue, so the later checks see just what was sent after
    // this point.
    auto sent = g.take_commands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<wt::ToWorker::StartN2N>(sent[0].value));
    // A menu opened before the click still offers Start: nothing more is sent.
    (void)kg::apply_tray_command(g.gui, TrayCommand::Start);
    (void)kg::apply_tray_command(g.gui, TrayCommand::Stop);
    EXPECT_TRUE(g.take_commands().empty());

    // The worker's report moves the status on from StartingN2N to Running. Until then Stop is
    // ignored, as the call above shows.
    g.gui.apply(wt::ToMain{wt::ToMain::N2NStarted{}});
    (void)kg::apply_tray_command(g.gui, TrayCommand::Start);
    EXPECT_TRUE(g.take_commands().empty());
    (void)kg::apply_tray_command(g.gui, TrayCommand::Stop);
    EXPECT_EQ(g.gui.status, kg::Status::StoppingN2N);
    sent = g.take_commands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<wt::ToWorker::StopN2N>(sent[0].value));

    // These two come back as outcomes for the caller to carry out. Even Quit, asked for here while
    // the edge is stopping, sends the worker nothing.
    EXPECT_EQ(kg::apply_tray_command(g.gui, TrayCommand::ShowWindow), kg::TrayOutcome::ShowWindow);
    EXPECT_EQ(kg::apply_tray_command(g.gui, TrayCommand::Quit), kg::TrayOutcome::Quit);
    EXPECT_TRUE(g.take_commands().empty());
}

// One step of a run: what changes the state, and the notice's title that
// follows, if any.
struct NoticeStep {
    // A title of nullopt means that the step must bring no notice at all.
    const char* name;
    std::function<void(kg::KestruneGui&)> change;
    std::optional<std::string> title;
};

// The steps share one window and one TrayNotices, because a notice depends on what was seen
// before: the same connected view gives a notice after a lost supernode and none after another
// connected view.
void run_steps(const std::vector<NoticeStep>& steps) {
    GuiWithChannels g;
    kg::TrayNotices notices;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        s.change(g.gui);
        // Asked once after every change, so that each step is compared with the one directly
        // before it.
        const auto notice = notices.next(g.gui, kg::tray_view(g.gui));
        EXPECT_EQ(notice ? std::optional(notice->title) : std::nullopt, s.title);
        // Asked again for the same state: nothing.
        EXPECT_EQ(notices.next(g.gui, kg::tray_view(g.gui)), std::nullopt);
    }
}

const auto start = [](kg::KestruneGui& g) { g.click_start(); };
// N2NStarted leads to Running even without a click on Start before it, which is why several runs
// below begin with this step.
const auto started = [](kg::KestruneGui& g) { g.apply(wt::ToMain{wt::ToMain::N2NStarted{}}); };
const auto stopped = [](kg::KestruneGui& g) { g.apply(wt::ToMain{wt::ToMain::N2NStopped{}}); };
// The packet count lets a step bring a view that differs from the last one while the connection
// stays the same.
std::function<void(kg::KestruneGui&)> seen(bool connected, std::uint64_t packets = 0) {
    return [=](kg::KestruneGui& g) {
        auto v = view_of(connected);
        v.packets_sent = packets;
        g.apply(wt::ToMain{wt::ToMain::EdgeView{v}});
    };
}
std::function<void(kg::KestruneGui&)> problem(const std::optional<wt::EdgeProblem>& p) {
    // The capture copies the optional itself, not the reference, so the returned function does not
    // depend on the argument's lifetime. An empty optional reports that the problem is gone.
    return [=](kg::KestruneGui& g) { g.apply(wt::ToMain{wt::ToMain::N2NProblem{p}}); };
}

// Notices follow the change of connection, not each view: going from 0 to 120 packets is silent.
// The first unconnected view is silent too, since there was no connection to lose.
TEST(TrayNotices, ConnectsDropsAndConnectsAgain) {
    run_steps({
        {"start", start, std::nullopt},
        {"started", started, std::nullopt},
        {"not yet heard", seen(false), std::nullopt},
        {"connected", seen(true), "VPN connected"},
        {"traffic", seen(true, 120), std::nullopt},
        {"supernode lost", seen(false), "VPN disconnected"},
        {"still lost", seen(false, 3), std::nullopt},
        {"back", seen(true), "VPN connected"},
    });
}

// The problem turns the picture from Connected to Trouble, which on its own would look like a
// drop, so this must give one notice and not two. The click on Start forgets the problem, and the
// same one then counts as new. A different problem needs no such reset in between.
TEST(TrayNotices, AProblemIsOneNoticeAndNotADropToo) {
    run_steps({
        {"started", started, std::nullopt},
        {"connected", seen(true), "VPN connected"},
        {"problem", problem(not_answering), "VPN problem"},
        {"the same problem again", problem(not_answering), std::nullopt},
        {"the edge ends", stopped, std::nullopt},
        {"next start clears it", start, std::nullopt},
        {"the same problem after the new start", problem(not_answering), "VPN problem"},
        {"another problem", problem(no_program), "VPN problem"},
    });
}

// The end of a problem is silent while no connected view has arrived; the notice comes with the
// connection itself.
TEST(TrayNotices, ProblemGoneAndConnectedAgain) {
    run_steps({
        {"started", started, std::nullopt},
        {"problem", problem(not_answering), "VPN problem"},
        {"problem gone", problem(std::nullopt), std::nullopt},
        {"connected", seen(true), "VPN connected"},
    });
}

// The click sets StoppingN2N before the edge ends, and that is what separates this run from the
// next test, where the same N2NStopped message is a drop.
TEST(TrayNotices, AStopAskedForIsNoDrop) {
    run_steps({
        {"started", started, std::nullopt},
        {"connected", seen(true), "VPN connected"},
        {"stop", [](kg::KestruneGui& g) { g.click_stop(); }, std::nullopt},
        {"stopped", stopped, std::nullopt},
    });
}

TEST(TrayNotices, AnEdgeEndingByItselfWhileConnectedIsADrop) {
    run_steps({
        {"started", started, std::nullopt},
        {"connected", seen(true), "VPN connected"},
        {"stopped by itself", stopped, "VPN disconnected"},
    });
}

TEST(TrayNotices, TheProblemsTextIsTheBody) {
    GuiWithChannels g;
    kg::TrayNotices notices;
    g.gui.apply(wt::ToMain{wt::ToMain::N2NProblem{no_program}});
    EXPECT_EQ(notices.next(g.gui, kg::tray_view(g.gui)), (kg::TrayNotice{"VPN problem", no_program.text}));
    started(g.gui);
    // No notice is asked for between the start, this reset and the connected view, so TrayNotices
    // meets them as one change and gives a single notice.
    g.gui.problem.reset();
    seen(true)(g.gui);
    EXPECT_EQ(notices.next(g.gui, kg::tray_view(g.gui)),
              (kg::TrayNotice{"VPN connected", "Status: Running\nAddress: 10.205.226.187/24"}));
}

}  // namespace
