// The worker's view of the real n2n 3.1.1 edge (built from ../shared/peers by
// scripts/test.sh), all inside a private network namespace: a real supernode,
// Kestrune's edge, a plain edge "alice" and one named bob"x (whose rows are not
// JSON). The view shows the supernode connected, the address the supernode
// gave our edge, and the peers; once the supernode is gone, not connected
// within the period the view allows. Needs root.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "fixtures/app_process.hpp"
#include "fixtures/edge/fake_edge_setup.hpp"
#include "fixtures/edge/fake_edge_worker.hpp"
#include "fixtures/network/net_namespace.hpp"
#include "fixtures/edge/real_edge_worker.hpp"
#include "fixtures/edge/real_n2n_build.hpp"
#include "fixtures/edge/real_supernode.hpp"
#include "fixtures/wait.hpp"
#include "worker_thread/edge_view/edge_viewer.hpp"

namespace wt = kestrune_gui::worker_thread;
namespace kt = kestrune_test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using kestrune_test::real_n2n::cannot_run;
using kestrune_test::real_n2n::inside;
using kestrune_test::real_n2n::n2n_dir;
using kestrune_test::real_n2n::real_settings;
using kestrune_test::real_n2n::worker_inside;

const wt::PeerView* peer_named(const wt::EdgeView& view, const std::string& description) {
    const auto at = std::find_if(view.peers.begin(), view.peers.end(),
                                 [&](const wt::PeerView& p) { return p.description == description; });
    return at == view.peers.end() ? nullptr : &*at;
}

// Views until one satisfies `done`; the last one seen.
std::optional<wt::EdgeView> view_until(kt::Worker& w, std::chrono::seconds limit,
                                       const std::function<bool(const wt::EdgeView&)>& done) {
    std::optional<wt::EdgeView> last;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        auto m = w.next(500ms);
        if (!m) continue;
        if (const auto* v = std::get_if<wt::ToMain::EdgeView>(&m->value)) {
            last = v->view;
            if (done(*last)) break;
        }
    }
    return last;
}

std::string describe(const std::optional<wt::EdgeView>& view) {
    if (!view) return "no view";
    std::string out = "answering " + std::to_string(view->answering) + ", supernode " +
                      std::to_string(view->supernode_connected) + ", address " + view->address + ", peers:";
    for (const auto& p : view->peers) out += " [" + p.address + " " + p.description + (p.direct ? " direct]" : "]");
    return out;
}

TEST(RealEdgeView, ShowsTheSupernodeTheAddressAndThePeersThenTheSupernodesEnd) {
    if (const auto why = cannot_run()) GTEST_SKIP() << *why;
    kt::real_n2n::SupernodeNetwork net{"kestrune-view", n2n_dir};
    ASSERT_TRUE(net.ns.ok());
    auto& supernode = net.supernode;
    const auto peer = [&](const std::string& device, const std::string& port, const std::string& name) {
        return inside(net.ns,
                      {(n2n_dir / "edge").string(), "-c", "harborguild", "-l", "127.0.0.1:10090", "-v", "-f", "-d",
                       device, "-t", port, "-I", name},
                      net.supernode_dir.path(), {{"N2N_KEY", "realkeyxy"}}, device);
    };
    ASSERT_TRUE(
        kt::eventually([&] { return supernode->stdout_text().find("supernode started") != std::string::npos; }, 10s))
        << supernode->stdout_text();
    kt::AppProcess alice(peer("n2nalice", "5702", "alice"));
    kt::AppProcess bob(peer("n2nbob", "5703", "bob\"x"));

    // Kestrune's edge: the real one as ./edge in the worker's directory.
    kt::FakeEdgeDir dir(n2n_dir / "edge");
    auto w = worker_inside(net.ns);
    ASSERT_TRUE(w);
    w->views = true;
    w->start(real_settings);

    const auto view = view_until(*w, 60s, [](const wt::EdgeView& v) {
        return v.answering && v.supernode_connected && !v.address.empty() && peer_named(v, "alice") &&
               peer_named(v, "bob\"x");
    });
    ASSERT_TRUE(view && peer_named(*view, "alice") && peer_named(*view, "bob\"x") && view->supernode_connected)
        << describe(view) << "\n"
        << supernode->stdout_text();
    // Our address as the supernode assigned it, and alice's.
    const auto log = supernode->stdout_text();
    std::vector<std::string> assigned;
    const std::regex assign(R"(assign IP (\S+) to tap adapter of edge)");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), assign); it != std::sregex_iterator(); ++it)
        assigned.push_back((*it)[1].str());
    const auto was_assigned = [&](const std::string& a) {
        return std::find(assigned.begin(), assigned.end(), a) != assigned.end();
    };
    EXPECT_TRUE(was_assigned(view->address)) << view->address << "\n" << log;
    EXPECT_TRUE(was_assigned(peer_named(*view, "alice")->address)) << describe(view) << "\n" << log;
    EXPECT_NE(peer_named(*view, "alice")->address, view->address);
    EXPECT_GT(peer_named(*view, "alice")->last_seen, 1700000000);
    EXPECT_GT(view->packets_sent + view->packets_received, 0u);
    std::cout << describe(view) << "\n";

    // The supernode is gone: the edge no longer hears it, and the view says so
    // once the edge's period has passed.
    supernode->kill(SIGKILL);
    const auto killed = std::chrono::steady_clock::now();
    const auto after = view_until(*w, std::chrono::seconds(wt::supernode_heard_within_seconds + 30),
                                  [](const wt::EdgeView& v) { return !v.supernode_connected; });
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - killed);
    ASSERT_TRUE(after && !after->supernode_connected) << describe(after);
    EXPECT_TRUE(after->answering);
    RecordProperty("not_connected_after_ms", static_cast<int>(took.count()));
    std::cout << "supernode not connected " << took.count() << " ms after it was killed\n";

    w->stop();
    const auto rest = w->until_stopped();
    EXPECT_TRUE(!rest.empty() && kt::is_stopped(rest.back())) << kt::summary(rest);
    w.reset();
    for (const auto* line : {"realkeyxy"}) EXPECT_EQ(kt::count(alice.stdout_text(), line), 0u);
}

}  // namespace
