// The end of the real n2n 3.1.1 edge (built from ../shared/peers by
// scripts/test.sh) under the worker, all inside a private network namespace
// with a real supernode: asked to end, the edge says goodbye, so that the
// supernode lets it go and gives the next edge the same address; and however
// its keeper dies, no edge is left. Needs root.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/app_process.hpp"
#include "fixtures/edge/fake_edge_setup.hpp"
#include "fixtures/edge/fake_edge_worker.hpp"
#include "fixtures/edge/namespace_right.hpp"
#include "fixtures/edge/real_edge_worker.hpp"
#include "fixtures/edge/real_n2n_build.hpp"
#include "fixtures/edge/real_supernode.hpp"
#include "fixtures/network/net_namespace.hpp"
#include "fixtures/network/supernode_port.hpp"
#include "fixtures/process_parent.hpp"
#include "fixtures/wait.hpp"

namespace wt = kestrune_gui::worker_thread;
namespace ch = kestrune_gui::channel;
namespace kt = kestrune_test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using kestrune_test::real_n2n::cannot_run;
using kestrune_test::real_n2n::n2n_dir;
using kestrune_test::real_n2n::real_settings;

// A private network with a real supernode, Kestrune's edge (the real one as
// ./edge in the working directory) and nothing else.
struct Network : kt::real_n2n::SupernodeNetwork {
    Network() : SupernodeNetwork("kestrune-ending", n2n_dir) {}
    kt::FakeEdgeDir dir{n2n_dir / "edge"};
};

// The worker with its thread inside the namespace (optionally without the
// right to make namespaces, as an ordinary user's thread).
std::unique_ptr<kt::Worker> worker_inside(const kt::NetNamespace& ns, bool without_namespace_right = false) {
    std::unique_ptr<kt::Worker> worker;
    bool ready = false;
    const bool entered = kt::run_inside(ns, [&] {
        std::optional<kt::WithoutNamespaceRight> without;
        if (without_namespace_right) without.emplace();
        ready = !without || without->ok();
        if (ready) worker = std::make_unique<kt::Worker>();
    });
    if (!entered || !ready) return nullptr;
    return worker;
}

// The address the edge prints once its TAP device is up, as the supernode lists it.
std::optional<std::string> edge_address(kt::Worker& w) {
    const std::regex created(R"(created local tap device IP: ([0-9.]+), Mask: 255\.255\.255\.0)");
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto m = w.next(1s);
        if (!m) continue;
        const auto* line = std::get_if<wt::ToMain::OutputLine>(&m->value);
        std::smatch found;
        if (line && std::regex_search(line->text, found, created)) return found[1].str() + "/24";
    }
    return std::nullopt;
}

long long ms_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count();
}

// Asked to end, the edge unregisters: the supernode lets it go at once (it
// kept a killed edge for 41-73 s) and gives the next start the same address.
TEST(RealEdgeEnding, StopSaysGoodbyeAndTheNextStartGetsTheSameAddress) {
    if (const auto why = cannot_run()) GTEST_SKIP() << *why;
    Network net;
    ASSERT_TRUE(net.ns.ok());
    auto w = worker_inside(net.ns);
    ASSERT_TRUE(w);
    std::optional<std::string> first;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("start " + std::to_string(round + 1));
        w->start(real_settings);
        const auto address = edge_address(*w);
        ASSERT_TRUE(address) << net.supernode->stdout_text();
        if (first) {
            EXPECT_EQ(*address, *first);
        }
        first = address;
        ASSERT_TRUE(kt::eventually([&] { return kt::supernode_lists(net.ns, *address); }, 20s))
            << kt::supernode_edges(net.ns).value_or("no answer");
        const auto stop = std::chrono::steady_clock::now();
        w->stop();
        const auto rest = w->until_stopped();
        ASSERT_FALSE(rest.empty());
        EXPECT_TRUE(kt::is_stopped(rest.back()));
        const auto stopped_ms = ms_since(stop);
        EXPECT_TRUE(net.edges().empty());
        EXPECT_TRUE(kt::eventually([&] { return !kt::supernode_lists(net.ns, *address); }, 10s))
            << kt::supernode_edges(net.ns).value_or("no answer");
        std::cout << "edge gone " << stopped_ms << " ms after Stop, off the supernode's list " << ms_since(stop)
                  << " ms after\n";
    }
}

// However its keeper dies, the edge ends before the window hears of it, and
// the next start runs one edge. In a PID namespace of its own (root) the
// edge goes with the keeper; without one Kestrune asks it to end itself.
TEST(RealEdgeEnding, KeeperDyingAloneEndsTheEdgeFirst) {
    if (const auto why = cannot_run()) GTEST_SKIP() << *why;
    for (const bool own_namespace : {true, false}) {
        SCOPED_TRACE(own_namespace ? "keeper in a PID namespace" : "plain keeper");
        Network net;
        ASSERT_TRUE(net.ns.ok());
        auto w = worker_inside(net.ns, !own_namespace);
        ASSERT_TRUE(w);
        w->start(real_settings);
        const auto address = edge_address(*w);
        ASSERT_TRUE(address) << net.supernode->stdout_text();
        ASSERT_TRUE(kt::eventually([&] { return kt::supernode_lists(net.ns, *address); }, 20s));
        const auto edges = net.edges();
        ASSERT_EQ(edges.size(), 1u);
        const pid_t keeper = kt::parent_of(edges.front());
        ASSERT_GT(keeper, 1);

        const auto killed = std::chrono::steady_clock::now();
        ::kill(keeper, SIGKILL);
        const auto rest = w->until_stopped();
        const auto left = net.edges();
        ASSERT_FALSE(rest.empty());
        EXPECT_TRUE(kt::is_stopped(rest.back()));
        EXPECT_TRUE(left.empty()) << "N2NStopped while the edge still ran";
        const auto ended_ms = ms_since(killed);
        const bool off_list = kt::eventually([&] { return !kt::supernode_lists(net.ns, *address); }, 5s);
        if (!own_namespace) {
            EXPECT_TRUE(off_list) << "no goodbye";
        }
        std::cout << (own_namespace ? "namespace" : "plain") << " keeper killed: edge gone " << ended_ms
                  << " ms after, " << (off_list ? "off the supernode's list" : "still listed") << "\n";

        w->start(real_settings);
        EXPECT_TRUE(edge_address(*w));
        EXPECT_EQ(net.edges().size(), 1u);
        w->stop();
        EXPECT_TRUE(kt::is_stopped(w->until_stopped().back()));
    }
}

// Killed, Kestrune leaves the edge to its keeper, which has it say goodbye;
// killed together with Kestrune, the keeper (first of its PID namespace)
// still takes the edge with it.
TEST(RealEdgeEnding, KilledProgramLeavesNoEdge) {
    if (const auto why = cannot_run()) GTEST_SKIP() << *why;
    for (const bool keeper_too : {false, true}) {
        SCOPED_TRACE(keeper_too ? "program and keeper killed" : "program killed");
        Network net;
        ASSERT_TRUE(net.ns.ok());
        ASSERT_TRUE(kt::eventually(
            [&] { return net.supernode->stdout_text().find("supernode started") != std::string::npos; }, 10s));
        const pid_t program = ::fork();
        ASSERT_GE(program, 0);
        if (program == 0) {
            const int fd = ::open(("/run/netns/" + net.ns.name()).c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) ::_exit(1);
            auto [to_worker, from_window] = ch::make_channel<wt::ToWorker>(wt::channel_capacity);
            auto [to_window, from_worker] = ch::make_channel<wt::ToMain>(wt::channel_capacity);
            std::thread worker(wt::run, std::move(from_window), std::move(to_window));
            (void)to_worker.send(wt::ToWorker::StartN2N{real_settings});
            for (;;) ::pause();
        }
        std::optional<std::string> listed;
        ASSERT_TRUE(kt::eventually(
            [&] {
                listed = kt::supernode_edges(net.ns);
                return listed && listed->find("\"ip4addr\":\"10.") != std::string::npos;
            },
            30s))
            << net.supernode->stdout_text();
        const auto edges = net.edges();
        ASSERT_EQ(edges.size(), 1u);
        const pid_t keeper = kt::parent_of(edges.front());
        const auto killed = std::chrono::steady_clock::now();
        ::kill(program, SIGKILL);
        if (keeper_too) ::kill(keeper, SIGKILL);
        ::waitpid(program, nullptr, 0);
        EXPECT_TRUE(kt::eventually([&] { return net.edges().empty(); }, 3s));
        const auto ended_ms = ms_since(killed);
        const bool off_list = kt::eventually(
            [&] {
                const auto now = kt::supernode_edges(net.ns);
                return now && now->find("\"ip4addr\":\"10.") == std::string::npos;
            },
            keeper_too ? 2s : 10s);
        if (!keeper_too) {
            EXPECT_TRUE(off_list) << "no goodbye";
        }
        std::cout << (keeper_too ? "program and keeper" : "program") << " killed: edge gone " << ended_ms
                  << " ms after, " << (off_list ? "off the supernode's list" : "still listed") << "\n";
    }
}

}  // namespace
