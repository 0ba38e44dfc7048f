// The real n2n 3.1.1 edge and supernode (built from ../shared/peers by
// scripts/test.sh) with the program in a real window under Xvfb, all inside a
// private network namespace: the edge really registers, Stop and Start work,
// and however the program ends, no edge outlives it. Needs root.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "fixtures/edge/edge_for_user.hpp"
#include "fixtures/edge/real_n2n.hpp"
#include "fixtures/network/supernode_port.hpp"
#include "fixtures/network/tun_open_to_all.hpp"
#include "fixtures/process_parent.hpp"
#include "fixtures/process_uid.hpp"

namespace kt = kestrune_test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using namespace kestrune_test::real_n2n;

struct Ending {
    const char* name;
    std::function<void(Kestrune&)> end;
    int status;  // the exit status, or -signal
    bool clean;  // closed as by the window's close button
};

// Test names and failure messages name the ending only.
void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }

const auto by_signal = [](int s) { return [s](Kestrune& k) { k.app->kill(s); }; };

const Ending endings[] = {
    {"window_closed", [](Kestrune& k) { k.x.send_close(k.window); }, 0, true},
    {"SIGKILL", by_signal(SIGKILL), -SIGKILL, false},
    {"SIGTERM", by_signal(SIGTERM), 0, true},
    {"SIGINT", by_signal(SIGINT), 0, true},
    {"SIGHUP", by_signal(SIGHUP), 0, true},
    {"X_server_gone", [](Kestrune& k) { k.x.stop(); }, 0, true},
    {"SIGSEGV", by_signal(SIGSEGV), -SIGSEGV, false},
    {"abort", by_signal(SIGABRT), -SIGABRT, false},
};

// The program's one edge runs, and has dropped its privileges (started as
// root, it changes to "n2n" or "nobody"): from then on the kernel no longer
// ends it with its parent.
bool edge_dropped_privileges(const Network& net) {
    const auto edges = net.edges();
    if (edges.size() != 1) return false;
    const auto uid = kt::process_uid(edges.front());
    return uid && *uid != 0;
}

// Whether the supernode lists any edge of ours.
bool lists_an_edge(const Network& net) {
    const auto edges = kt::supernode_edges(net.ns);
    return edges && edges->find("\"ip4addr\":\"10.") != std::string::npos;
}

// The program has ended: no edge is left (an edge left behind would run on),
// and a clean end has its records.
void expect_ended(Kestrune& k, const Network& net, int status, bool clean) {
    EXPECT_EQ(k.app->wait_exit(10s), status) << k.app->stderr_text();
    EXPECT_TRUE(kt::eventually([&] { return net.edges().empty(); }));
    const auto log = k.log();
    EXPECT_EQ(kt::count(log, "Shutting down"), clean ? 1u : 0u) << log;
    EXPECT_EQ(kt::count(log, "worker thread closed"), clean ? 1u : 0u) << log;
}

// The edge reaches the supernode, its line shows in the pane; Stop ends it,
// Start runs a new one, and closing the window ends that.
TEST(RealEdge, RegistersStopsAndStartsAgain) {
    if (const auto why = cannot_run()) GTEST_SKIP() << *why;
    Network net;
    ASSERT_TRUE(net.ns.ok());
    Kestrune k;
    ASSERT_NO_FATAL_FAILURE(k.launch(net));
    ASSERT_NO_FATAL_FAILURE(k.click_button());
    ASSERT_TRUE(kt::eventually([&] { return net.edges().size() == 1; })) << k.app->stdout_text();
    EXPECT_TRUE(kt::eventually([&] { return net.communities_seen() > 0; })) << net.supernode->stdout_text();
    // The edge confirms its registration once the supernode answers it again
    // (at once, or at its next registration).
    const auto text = k.wait_for_text({"[OK] edge"}, "real-edge-running.png", output_pane, 60s);
    EXPECT_NE(text.find("[OK] edge"), std::string::npos) << text << net.supernode->stdout_text();
    const auto status = k.wait_for_text({"Running"}, "real-edge-running.png", status_line);
    EXPECT_NE(status.find("Running"), std::string::npos) << status;

    ASSERT_NO_FATAL_FAILURE(k.click_button());
    EXPECT_TRUE(kt::eventually([&] { return net.edges().empty(); }));
    EXPECT_NE(k.wait_for_text({"Stopped"}, "real-edge-stopped.png", status_line).find("Stopped"), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(k.click_button());
    ASSERT_TRUE(kt::eventually([&] { return edge_dropped_privileges(net); }, 30s));
    ASSERT_TRUE(k.x.send_close(k.window));
    expect_ended(k, net, 0, true);
    EXPECT_EQ(kt::count(net.supernode->stdout_text(), "realkeyxy"), 0u);
}

// However the program ends, with the real edge running (which has dropped its
// privileges by then), no edge outlives it. Every close ends the edge as Stop
// does: it says goodbye (off the supernode's list at once, where a killed
// edge stays for a minute), and kestrune.log has its end.
class RealEdgeEnding : public ::testing::TestWithParam<Ending> {};

TEST_P(RealEdgeEnding, LeavesNoEdge) {
    if (const auto why = cannot_run()) GTEST_SKIP() << *why;
    Network net;
    ASSERT_TRUE(net.ns.ok());
    Kestrune k;
    ASSERT_NO_FATAL_FAILURE(k.launch(net));
    ASSERT_NO_FATAL_FAILURE(k.click_button());
    ASSERT_TRUE(kt::eventually([&] { return edge_dropped_privileges(net); }, 30s)) << k.app->stdout_text();
    ASSERT_TRUE(kt::eventually([&] { return lists_an_edge(net); }, 30s)) << net.supernode->stdout_text();
    GetParam().end(k);
    expect_ended(k, net, GetParam().status, GetParam().clean);
    if (!GetParam().clean) return;
    EXPECT_TRUE(kt::eventually([&] { return !lists_an_edge(net); }, 10s)) << "no goodbye";
    const auto log = k.log();
    EXPECT_EQ(kt::count(log, "n2n was stopped after "), 1u) << log;
    EXPECT_LT(log.find("n2n was stopped after "), log.find("worker thread closed")) << log;
}

INSTANTIATE_TEST_SUITE_P(EveryEnding, RealEdgeEnding, ::testing::ValuesIn(endings),
                         [](const auto& info) { return std::string(info.param.name); });

std::optional<std::string> uid_of(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("Uid:")) return line;
    }
    return std::nullopt;
}

// The working directory becomes the user's, its edge able to open TAP devices.
void give_to_user_with_capabilities(const fs::path& dir) { ASSERT_TRUE(kt::give_to_user_with_capabilities(dir)); }

// An ordinary user, with a copy of the edge that may open TAP devices: the
// edge starts, stays up as that user and is the user's to stop.
TEST(RealEdge, StartsAndStopsForAnOrdinaryUser) {
    if (const auto why = cannot_run()) GTEST_SKIP() << *why;
    constexpr const char* user = "65534";
    kt::TunOpenToAll tun;
    Network net;
    ASSERT_TRUE(net.ns.ok());
    Kestrune k;
    ASSERT_NO_FATAL_FAILURE(
        k.launch(net, {"setpriv", std::string("--reuid=") + user, std::string("--regid=") + user, "--clear-groups"},
                 give_to_user_with_capabilities));
    const auto communities = net.communities_seen();
    ASSERT_NO_FATAL_FAILURE(k.click_button());
    EXPECT_TRUE(kt::eventually([&] { return net.communities_seen() > communities; })) << net.supernode->stdout_text();
    const auto text = k.wait_for_text({"[OK] edge"}, "real-edge-ordinary-user.png", output_pane, 60s);
    EXPECT_NE(text.find("[OK] edge"), std::string::npos) << text;
    EXPECT_EQ(text.find("unable to drop privileges"), std::string::npos) << text;
    // Still up after its drop of privileges (its "[OK]" line comes after
    // that), as the user.
    const auto edges = net.edges();
    ASSERT_EQ(edges.size(), 1u);
    EXPECT_EQ(uid_of(edges.front()), "Uid:\t65534\t65534\t65534\t65534");
    ASSERT_NO_FATAL_FAILURE(k.click_button());
    EXPECT_TRUE(kt::eventually([&] { return net.edges().empty(); }));
    EXPECT_NE(k.wait_for_text({"Stopped"}, "real-edge-ordinary-user-stopped.png", status_line).find("Stopped"),
              std::string::npos);
    ASSERT_TRUE(k.x.send_close(k.window));
    expect_ended(k, net, 0, true);
}

struct KeeperEnding {
    const char* name;
    bool as_user;
    bool by_name;  // SIGKILL to every process with the program's name, as killall -9 does
    bool goodbye;  // the edge unregisters from its supernode
};
void PrintTo(const KeeperEnding& ending, std::ostream* out) { *out << ending.name; }

// Killing the keeper alone ends the edge before the window shows Stopped,
// and Start then runs one edge; killing the program by name leaves the
// keeper, which does not answer to it, to have the edge say goodbye. As root
// the edge goes with its keeper (no goodbye); as a user Kestrune asks it.
class RealEdgeKeeper : public ::testing::TestWithParam<KeeperEnding> {};

TEST_P(RealEdgeKeeper, LeavesNoEdge) {
    if (const auto why = cannot_run()) GTEST_SKIP() << *why;
    const auto& ending = GetParam();
    kt::TunOpenToAll tun;
    Network net;
    ASSERT_TRUE(net.ns.ok());
    Kestrune k;
    if (ending.as_user) {
        ASSERT_NO_FATAL_FAILURE(k.launch(net, {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"},
                                         give_to_user_with_capabilities));
    } else {
        ASSERT_NO_FATAL_FAILURE(k.launch(net));
    }
    ASSERT_NO_FATAL_FAILURE(k.click_button());
    ASSERT_TRUE(kt::eventually([&] { return net.edges().size() == 1; })) << k.app->stdout_text();
    ASSERT_TRUE(kt::eventually([&] { return lists_an_edge(net); }, 30s)) << net.supernode->stdout_text();
    const pid_t edge = net.edges().front();
    const pid_t keeper = kt::parent_of(edge);
    ASSERT_GT(keeper, 1);

    const auto killed = std::chrono::steady_clock::now();
    if (ending.by_name) {
        const std::string name = kt::read_file("/proc/" + std::to_string(k.app->pid()) + "/comm");
        for (pid_t pid : net.ns.processes_named(name.substr(0, name.find('\n')))) ::kill(pid, SIGKILL);
    } else {
        ::kill(keeper, SIGKILL);
    }
    EXPECT_TRUE(kt::eventually([&] { return net.edges().empty(); }, 3s));
    const auto ended_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - killed).count();
    const bool off_list = kt::eventually([&] { return !lists_an_edge(net); }, ending.goodbye ? 10s : 2s);
    EXPECT_EQ(off_list, ending.goodbye);
    std::cout << ending.name << ": edge gone " << ended_ms << " ms after the kill, "
              << (off_list ? "off the supernode's list" : "still listed") << "\n";
    if (ending.by_name) {
        EXPECT_EQ(k.app->wait_exit(10s), -SIGKILL);
        return;
    }
    EXPECT_NE(k.wait_for_text({"Stopped"}, "real-edge-keeper-gone.png", status_line).find("Stopped"),
              std::string::npos);
    ASSERT_NO_FATAL_FAILURE(k.click_button());
    ASSERT_TRUE(kt::eventually([&] { return net.edges().size() == 1; }));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(net.edges().size(), 1u);
    ASSERT_TRUE(k.x.send_close(k.window));
    expect_ended(k, net, 0, true);
}

const KeeperEnding keeper_endings[] = {
    {"root_keeper_killed", false, false, false},
    {"root_killed_by_name", false, true, true},
    {"user_keeper_killed", true, false, true},
    {"user_killed_by_name", true, true, true},
};
INSTANTIATE_TEST_SUITE_P(EveryDeath, RealEdgeKeeper, ::testing::ValuesIn(keeper_endings),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// Closing while the real edge still looks for a supernode that does not
// answer (so that it reads no `stop`, and ends only at the SIGTERM a second
// later): the window goes at once, while the edge still runs.
TEST(RealEdge, CloseWhileTheEdgeLooksForItsSupernodeHidesTheWindowAtOnce) {
    if (const auto why = cannot_run()) GTEST_SKIP() << *why;
    Network net;
    ASSERT_TRUE(net.ns.ok());
    Kestrune k;
    // Nothing listens on this port of the namespace's loopback.
    ASSERT_NO_FATAL_FAILURE(k.launch(net, {}, {}, {{"KESTRUNE_TEST_SUPERNODE", "127.0.0.1:10099"}}));
    ASSERT_NO_FATAL_FAILURE(k.click_button());
    ASSERT_TRUE(kt::eventually([&] { return net.edges().size() == 1; })) << k.app->stdout_text();
    const pid_t edge = net.edges().front();
    // Running: Stop shows where Start was.
    EXPECT_NE(k.wait_for_text({"Running"}, "real-edge-looking.png", status_line).find("Running"), std::string::npos);

    const auto clicked = std::chrono::steady_clock::now();
    ASSERT_TRUE(k.x.send_close(k.window));
    ASSERT_TRUE(kt::eventually([&] { return !k.x.viewable_geometry(k.window); }, 10s, 1ms));
    const auto hidden = std::chrono::steady_clock::now();
    EXPECT_TRUE(kt::process_alive(edge)) << "the window went only with the edge";
    expect_ended(k, net, 0, true);
    const auto ended = std::chrono::steady_clock::now();
    const auto ms = [](auto d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
    RecordProperty("window_gone_ms", static_cast<int>(ms(hidden - clicked)));
    RecordProperty("process_ended_ms", static_cast<int>(ms(ended - clicked)));
    std::printf("window gone %lld ms, process ended %lld ms after the close\n",
                static_cast<long long>(ms(hidden - clicked)), static_cast<long long>(ms(ended - clicked)));
}
