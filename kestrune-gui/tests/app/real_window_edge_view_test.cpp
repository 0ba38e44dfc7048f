// What the running real edge knows, in the real window: the program's edge
// with two plain peers of the community (alice, and one whose name is not
// valid in the edge's JSON replies) and a real supernode, all inside a private
// network namespace. Needs root.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <optional>
#include <regex>
#include <sstream>
#include <string>

#include "fixtures/command_output.hpp"
#include "fixtures/edge/real_n2n.hpp"

namespace kt = kestrune_test;
using namespace std::chrono_literals;

namespace {

using namespace kestrune_test::real_n2n;

// The side panel, widened by the test so that whole peer rows show.
constexpr int panel_width = 640;
constexpr kt::Area side_panel{0, 0, panel_width, 690};

// How long the window may take to show that the supernode is gone: the edge's
// re-registration period (20 s), a poll, and OCR on a busy machine.
constexpr auto supernode_loss_limit = 60s;

// Addresses of the namespace's devices other than loopback, "DEVICE ADDRESS/PREFIX" per line.
std::string device_addresses(const kt::NetNamespace& ns) {
    std::string out;
    std::istringstream lines(kt::command_output(kt::ip_program() + " -n " + ns.name() + " -4 -o addr show").text);
    const std::regex row(R"(^\d+:\s+(\S+)\s+inet\s+(\S+))");
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, row) && m[1] != "lo") out += m[1].str() + " " + m[2].str() + "\n";
    }
    return out;
}

// The address the supernode gave the program's edge: the one on a device the
// plain peers do not use.
std::optional<std::string> address_of_programs_edge(const kt::NetNamespace& ns) {
    const std::regex row(R"((\S+) (\S+)\n)");
    const std::string all = device_addresses(ns);
    for (std::sregex_iterator it(all.begin(), all.end(), row), end; it != end; ++it) {
        const std::string device = (*it)[1];
        if (device != "n2nalice" && device != "n2nbob") return (*it)[2].str();
    }
    return std::nullopt;
}

std::optional<std::string> address_on(const kt::NetNamespace& ns, const std::string& device) {
    const std::regex row("(?:^|\n)" + device + R"( (\S+))");
    const std::string all = device_addresses(ns);
    std::smatch m;
    if (std::regex_search(all, m, row)) return m[1].str();
    return std::nullopt;
}

TEST(RealWindowEdgeView, ShowsTheSupernodeTheAddressAndThePeers) {
    if (const auto why = cannot_run()) GTEST_SKIP() << *why;
    Network net;
    ASSERT_TRUE(net.ns.ok());
    net.add_peer("alice", "n2nalice", 5645);
    net.add_peer("bob\"x", "n2nbob", 5646);
    Kestrune k;
    ASSERT_NO_FATAL_FAILURE(k.launch(net));
    ASSERT_TRUE(k.x.drag(k.window, 200, 400, panel_width, 400));
    ASSERT_NO_FATAL_FAILURE(k.click_button());

    std::optional<std::string> own, alice;
    ASSERT_TRUE(kt::eventually(
        [&] {
            own = address_of_programs_edge(net.ns);
            alice = address_on(net.ns, "n2nalice");
            return own && alice && address_on(net.ns, "n2nbob");
        },
        30s))
        << device_addresses(net.ns);
    // A peer is listed once the supernode has told the edge of it, or the peer
    // has reached it: within a registration period.
    const std::string view = k.wait_for_text({"Supernode: connected", "Address: " + *own, *alice, "alice"},
                                             "real-window-edge-view.png", side_panel, 60s);
    EXPECT_NE(view.find("Supernode: connected"), std::string::npos) << view;
    EXPECT_NE(view.find("Address: " + *own), std::string::npos) << view << device_addresses(net.ns);
    EXPECT_NE(view.find(*alice), std::string::npos) << view;
    EXPECT_NE(view.find("alice"), std::string::npos) << view;
    // alice's row always; the other peer's when its row could be read.
    std::smatch peers;
    ASSERT_TRUE(std::regex_search(view, peers, std::regex(R"(Peers: (\d+))"))) << view;
    EXPECT_TRUE(peers[1] == "1" || peers[1] == "2") << view;
    EXPECT_EQ(view.find("Edge: not answering"), std::string::npos) << view;

    net.supernode->kill(SIGKILL);
    const std::string lost = k.wait_for_text({"Supernode: not reached"}, "real-window-edge-view-no-supernode.png",
                                             side_panel, supernode_loss_limit);
    EXPECT_NE(lost.find("Supernode: not reached"), std::string::npos) << lost;

    ASSERT_TRUE(k.x.send_close(k.window));
    EXPECT_EQ(k.app->wait_exit(10s), 0) << k.app->stderr_text();
    EXPECT_TRUE(kt::eventually([&] { return net.ns.processes_named("edge").size() == net.peers.size(); }));
    EXPECT_EQ(kt::count(k.log(), "realkeyxy"), 0u);
}

}  // namespace
