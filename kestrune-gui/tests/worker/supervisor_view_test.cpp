// The worker with the fake edge answering on the management port Kestrune
// gave it: the window gets the edge's view after N2NStarted and never after
// N2NStopped.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/edge/fake_edge_setup.hpp"
#include "fixtures/edge/fake_edge_worker.hpp"
#include "worker_thread/edge_view/edge_viewer.hpp"

namespace wt = kestrune_gui::worker_thread;
namespace kt = kestrune_test;
using kt::is_started, kt::is_stopped, kt::summary, kt::Worker;
using namespace std::chrono_literals;

namespace {

constexpr const char* address_line =
    "out 16/Dec/2026 23:51:31 [edge.c:1258] created local tap device IP: 10.205.226.187, Mask: 255.255.255.0, MAC: "
    "82:E8:C3:43:FD:04\\n\n";

class EdgeView : public ::testing::Test {
protected:
    kt::FakeEdgeDir dir{KESTRUNE_FAKE_EDGE};
    void management(const std::string& directives) const {
        std::ofstream(dir.path() / "fake-edge.management", std::ios::binary) << directives;
    }
};

const wt::EdgeView* view_of(const wt::ToMain& m) {
    const auto* v = std::get_if<wt::ToMain::EdgeView>(&m.value);
    return v ? &v->view : nullptr;
}

// Reports until one is a view that satisfies `done` (kept), or none comes.
std::vector<wt::ToMain> until_view(Worker& w, const std::function<bool(const wt::EdgeView&)>& done) {
    std::vector<wt::ToMain> got;
    while (auto m = w.next()) {
        got.push_back(std::move(*m));
        if (const auto* v = view_of(got.back()); v && done(*v)) break;
        if (is_stopped(got.back())) break;
    }
    return got;
}

TEST_F(EdgeView, ShowsWhatTheEdgesOwnPortSaysAndEndsWithTheEdge) {
    dir.script(std::string("manage\n") + address_line + "hang\n");
    management(
        "last-super 2\n"
        "peer pSp 10.205.226.120/24 alice\n"
        "peer pSp 10.205.226.203/24 bob\"x\n"
        "packets 1 2 3 4\n");
    Worker w;
    w.views = true;
    w.start();
    auto got = until_view(w, [](const wt::EdgeView& v) { return v.answering && !v.address.empty(); });
    ASSERT_FALSE(got.empty());
    EXPECT_TRUE(is_started(got.front())) << summary(got);
    const auto* view = view_of(got.back());
    ASSERT_TRUE(view) << summary(got);
    EXPECT_TRUE(view->supernode_connected);
    EXPECT_EQ(view->address, "10.205.226.187/24");
    ASSERT_EQ(view->peers.size(), 2u);
    EXPECT_EQ(view->peers[0].address, "10.205.226.120/24");
    EXPECT_EQ(view->peers[0].description, "alice");
    EXPECT_EQ(view->peers[1].description, "bob\"x");
    EXPECT_EQ(view->packets_sent, 4u);
    EXPECT_EQ(view->packets_received, 6u);

    // The supernode goes quiet: the view says so.
    management("last-super " + std::to_string(wt::supernode_heard_within_seconds + 1) +
               "\npeer pSp 10.205.226.120/24 alice\n");
    got = until_view(w, [](const wt::EdgeView& v) { return !v.supernode_connected; });
    ASSERT_TRUE(!got.empty() && view_of(got.back())) << summary(got);
    EXPECT_TRUE(view_of(got.back())->answering);

    w.stop();
    const auto rest = w.until_stopped();
    ASSERT_TRUE(!rest.empty() && is_stopped(rest.back())) << summary(rest);
    // Nothing of that edge after its N2NStopped, over more than two polls.
    EXPECT_FALSE(w.next(2500ms));
}

TEST_F(EdgeView, EndsWhenTheEdgeExitsByItself) {
    dir.script("manage\nsleep 2500\nexit 0\n");
    management("last-super 1\n");
    Worker w;
    w.views = true;
    w.start();
    const auto got = w.until_stopped();
    ASSERT_TRUE(!got.empty() && is_started(got.front()) && is_stopped(got.back())) << summary(got);
    EXPECT_TRUE(std::any_of(got.begin(), got.end(), [](const wt::ToMain& m) { return view_of(m) != nullptr; }))
        << summary(got);
    EXPECT_FALSE(w.next(2500ms));
}

// An edge without a management port (an older n2n): "not answering", and the
// rest as before.
TEST_F(EdgeView, AnEdgeWithoutAPortIsNotAnswering) {
    dir.script(std::string(address_line) + "hang\n");
    Worker w;
    w.views = true;
    w.start();
    const auto got = until_view(w, [](const wt::EdgeView&) { return true; });
    ASSERT_FALSE(got.empty());
    const auto* view = view_of(got.back());
    ASSERT_TRUE(view) << summary(got);
    EXPECT_FALSE(view->answering);
    EXPECT_FALSE(view->supernode_connected);
    EXPECT_EQ(view->address, "10.205.226.187/24");
    EXPECT_EQ(kt::texts(got).size(), 1u);
    w.stop();
    const auto rest = w.until_stopped();
    EXPECT_TRUE(!rest.empty() && is_stopped(rest.back())) << summary(rest);
}

// Whether the supernode is reached is the problem watch's word alone: the
// problem it raises and the view say the same, and both go with the answer.
TEST_F(EdgeView, TheProblemAndTheViewAgreeOnTheSupernode) {
    dir.script(
        "out 17/Dec/2026 17:40:01 [n2n.c:288] WARNING: supernode2sock fails to resolve supernode host "
        "sn.kestrune.invalid, -2: Name or service not known\\n\n"
        "wait-for answer\n"
        "out 17/Dec/2026 17:40:04 [edge.c:1232] received REGISTER_SUPER_ACK from supernode for IP address "
        "asignment\\n\n"
        "hang\n");
    Worker w;
    w.views = true;
    w.start();
    // Reports until a view says `not_reached` and the problem shown agrees.
    std::optional<wt::EdgeProblem> problem;
    std::optional<bool> view_says;
    const auto until_agreed = [&](bool not_reached) {
        std::vector<wt::ToMain> got;
        while (auto m = w.next()) {
            got.push_back(*m);
            if (const auto* v = view_of(*m)) view_says = v->supernode_not_reached;
            if (const auto* p = std::get_if<wt::ToMain::N2NProblem>(&m->value)) problem = p->problem;
            const bool problem_says = problem && problem->supernode_not_reached();
            if (view_says == not_reached && problem_says == not_reached) break;
        }
        return got;
    };
    auto got = until_agreed(true);
    ASSERT_TRUE(problem && view_says == true) << summary(got);
    EXPECT_EQ(problem->kind, wt::EdgeProblem::Kind::SupernodeNameUnresolved);

    std::ofstream(dir.path() / "answer");  // NOLINT(bugprone-unused-raii): the file is the signal
    got = until_agreed(false);
    EXPECT_FALSE(problem) << summary(got);
    EXPECT_EQ(view_says, false) << summary(got);
    w.stop();
    EXPECT_TRUE(is_stopped(w.until_stopped().back()));
}

// Two edges of ours one after the other each get a port of their own, and
// each view is that edge's only.
TEST_F(EdgeView, EachEdgeIsAskedOnItsOwnPort) {
    dir.script("manage\nhang\n");
    management("last-super 1\npeer p2p 10.205.226.120/24 first\n");
    Worker w;
    w.views = true;
    w.start();
    auto got = until_view(w, [](const wt::EdgeView& v) { return v.answering; });
    ASSERT_TRUE(!got.empty() && view_of(got.back())) << summary(got);
    const auto first = dir.take_record();
    ASSERT_TRUE(first);
    w.stop();
    ASSERT_TRUE(is_stopped(w.until_stopped().back()));

    management("last-super 1\npeer p2p 10.205.226.121/24 second\n");
    w.start();
    got = until_view(w, [](const wt::EdgeView& v) { return v.answering; });
    ASSERT_TRUE(!got.empty() && view_of(got.back())) << summary(got);
    ASSERT_EQ(view_of(got.back())->peers.size(), 1u);
    EXPECT_EQ(view_of(got.back())->peers[0].description, "second");
    const auto second = dir.take_record();
    ASSERT_TRUE(second);
    const auto port_of = [](const kt::EdgeRecord& r) {
        const auto t = std::find(r.args.begin(), r.args.end(), "-t");
        return t != r.args.end() && t + 1 != r.args.end() ? *(t + 1) : std::string();
    };
    EXPECT_FALSE(port_of(*first).empty());
    EXPECT_FALSE(port_of(*second).empty());
    EXPECT_NE(port_of(*first), "5644");
    w.stop();
    ASSERT_TRUE(is_stopped(w.until_stopped().back()));
}

}  // namespace
