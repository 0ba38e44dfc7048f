// The edge's viewer on an io_context of its own against a stand-in for the
// edge's management port: what it shows, when it sends, and that nothing
// comes after its end.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/edge/management_responder.hpp"
#include "fixtures/wait.hpp"
#include "messages/channels.hpp"
#include "worker_thread/edge_view/edge_viewer.hpp"
#include "worker_thread/edge/free_udp_port.hpp"

namespace wt = kestrune_gui::worker_thread;
namespace ch = kestrune_gui::channel;
namespace kt = kestrune_test;
using namespace std::chrono_literals;

namespace {

// The viewer of one edge, its reports in the test's hands.
struct ViewerRun {
    boost::asio::io_context io;
    std::optional<wt::ToMainReceiver> reports;
    std::shared_ptr<wt::EdgeViewer> viewer;
    std::thread thread;

    explicit ViewerRun(std::uint16_t port) {
        auto [to_window, from_worker] = ch::make_channel<wt::ToMain>(wt::channel_capacity);
        reports.emplace(std::move(from_worker));
        viewer = wt::EdgeViewer::start(io.get_executor(), port, std::move(to_window));
        thread = std::thread([this] { io.run(); });
    }
    ~ViewerRun() { join(); }
    void end() {
        boost::asio::post(io, [v = viewer] { v->end(); });
    }
    // Ends the viewer and waits until its task has finished.
    void join() {
        if (!thread.joinable()) return;
        end();
        thread.join();
    }
    // A line of the edge's, and what the problem watch says of the supernode after it.
    void line(std::string text, wt::SupernodeWait supernode = wt::SupernodeWait::None) {
        boost::asio::post(io, [v = viewer, text = std::move(text), supernode] {
            v->saw_output_line(wt::read_line(text), supernode);
        });
    }
    // The next view sent, if one comes within the time.
    std::optional<wt::EdgeView> next_view(std::chrono::milliseconds limit = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            auto r = reports->try_recv();
            if (auto* m = std::get_if<wt::ToMain>(&r)) {
                if (auto* view = std::get_if<wt::ToMain::EdgeView>(&m->value)) return view->view;
                continue;
            }
            if (std::holds_alternative<ch::Lagged>(r)) continue;
            if (std::holds_alternative<ch::Closed>(r) || std::chrono::steady_clock::now() > deadline)
                return std::nullopt;
            std::this_thread::sleep_for(1ms);
        }
    }
    // Whether a view is waiting now.
    bool view_waiting() { return next_view(0ms).has_value(); }
};

// Waits until the responder has taken `n` requests in all.
bool requests_reach(const kt::ManagementResponder& port, std::size_t n) {
    return kt::eventually([&] { return port.requests().size() >= n; }, 10s);
}

TEST(EdgeViewer, ShowsWhatThePortAnswersAndSendsOnlyChanges) {
    kt::ResponderScript script;
    script.set(
        "last-super 3\n"
        "peer pSp 10.205.226.120/24 alice\n"
        "peer p2p 10.205.226.121/24 carol 1797445669\n"
        "packets 5 4 7 5\n");
    kt::ManagementResponder port(0, script.source());
    ASSERT_TRUE(port.ok());
    ViewerRun run(port.port());

    const auto first = run.next_view();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->answering);
    EXPECT_TRUE(first->supernode_connected);
    EXPECT_EQ(first->address, "");
    ASSERT_EQ(first->peers.size(), 2u);
    EXPECT_EQ(first->peers[0].address, "10.205.226.120/24");
    EXPECT_EQ(first->peers[0].description, "alice");
    EXPECT_FALSE(first->peers[0].direct);
    EXPECT_EQ(first->peers[1].description, "carol");
    EXPECT_TRUE(first->peers[1].direct);
    EXPECT_GT(first->peers[0].last_seen, 1700000000);
    EXPECT_EQ(first->peers[1].last_seen, 1797445669);
    EXPECT_EQ(first->packets_sent, 12u);
    EXPECT_EQ(first->packets_received, 9u);

    // The address line changes the view at once; other lines do not.
    run.line(
        "16/Dec/2026 23:51:31 [edge.c:1258] created local tap device IP: 10.205.226.187, Mask: 255.255.255.0, "
        "MAC: 82:E8:C3:43:FD:04");
    run.line("16/Dec/2026 23:51:31 [edge_utils.c:2508] [OK] edge <<< ================ >>> supernode");
    const auto with_address = run.next_view();
    ASSERT_TRUE(with_address);
    EXPECT_EQ(with_address->address, "10.205.226.187/24");
    EXPECT_EQ(with_address->peers, first->peers);

    // Two more polls with the same answers send nothing.
    const auto polls_so_far = port.requests().size();
    // A poll's view is out once the next poll's first request has come.
    ASSERT_TRUE(requests_reach(port, polls_so_far + 7));
    EXPECT_FALSE(run.view_waiting());

    script.set("last-super never\npeer pSp 10.205.226.120/24 alice\n");
    std::optional<wt::EdgeView> changed;
    ASSERT_TRUE(kt::eventually([&] {
        changed = run.next_view(100ms);
        return changed && !changed->supernode_connected && changed->peers.size() == 1;
    }));
    EXPECT_TRUE(changed->answering);
    EXPECT_EQ(changed->packets_sent, 0u);
    EXPECT_EQ(changed->address, "10.205.226.187/24");
    // Only read requests were ever sent, each with a tag and a command.
    for (const auto& request : port.requests()) EXPECT_TRUE(request.starts_with("r ")) << request;
}

struct SilenceCase {
    const char* name;
    std::string directives;
};

TEST(EdgeViewer, ShowsNotAnsweringWhenThePortSaysNothingOfOurs) {
    const std::vector<SilenceCase> cases = {
        {"silent", "silent\n"},
        {"slower than the bound", "delay 1600\n"},
        {"other tags only", "wrong-tag\n"},
    };
    for (const auto& c : cases) {
        kt::ResponderScript script;
        script.set(c.directives);
        kt::ManagementResponder port(0, script.source());
        ASSERT_TRUE(port.ok());
        ViewerRun run(port.port());
        const auto view = run.next_view();
        ASSERT_TRUE(view) << c.name;
        EXPECT_FALSE(view->answering) << c.name;
        EXPECT_FALSE(view->supernode_connected) << c.name;
        EXPECT_TRUE(view->peers.empty()) << c.name;
        // Once the port answers, the view says so. (The change may come
        // between the requests of one poll: a poll may hear only some.)
        script.set("last-super 1\n");
        EXPECT_TRUE(kt::eventually([&] {
            const auto answering = run.next_view(100ms);
            return answering && answering->answering && answering->supernode_connected;
        })) << c.name;
    }
}

TEST(EdgeViewer, ShowsNotAnsweringWithoutAPort) {
    boost::asio::io_context io;
    const auto nobody = wt::free_loopback_udp_port(io.get_executor());
    ASSERT_TRUE(nobody);
    ViewerRun run(*nobody);
    const auto view = run.next_view();
    ASSERT_TRUE(view);
    EXPECT_FALSE(view->answering);
    // The port staying closed changes nothing, so nothing more is sent.
    const auto second = run.next_view(2500ms);
    EXPECT_FALSE(second) << "a second view for a port that still does not answer";
}

// The real edge's lines while it waits for its supernode's answer (edge.c:1221,
// then edge.c:1232 or its address, edge.c:1254), with the problem watch's word
// on the supernode after each: while the port is silent the view says at once
// that the supernode is not reached, as it does whenever the watch says so.
TEST(EdgeViewer, TakesTheWatchsWordOnTheSupernode) {
    using Wait = wt::SupernodeWait;
    const std::string ask =
        "17/Dec/2026 17:40:01 [edge.c:1221] send REGISTER_SUPER to supernode [127.0.0.1:10090] "
        "asking for IP address";
    const std::string ack =
        "17/Dec/2026 17:40:04 [edge.c:1232] received REGISTER_SUPER_ACK from supernode for IP address asignment";
    const auto address_line = [](const std::string& address) {
        return "17/Dec/2026 17:40:07 [edge.c:1254] created local tap device IP: " + address +
               ", Mask: 255.255.255.0, MAC: 82:E8:C3:43:FD:04";
    };
    {
        boost::asio::io_context io;
        const auto nobody = wt::free_loopback_udp_port(io.get_executor());
        ASSERT_TRUE(nobody);
        ViewerRun run(*nobody);
        const auto first = run.next_view();
        ASSERT_TRUE(first);
        EXPECT_FALSE(first->supernode_not_reached);
        run.line(ask, Wait::Asked);
        const auto asked = run.next_view();
        ASSERT_TRUE(asked);
        EXPECT_TRUE(asked->supernode_not_reached);
        run.line(ask, Wait::Asked);  // asked again: no change, no view
        run.line(ack, Wait::None);
        const auto answered = run.next_view();
        ASSERT_TRUE(answered);
        EXPECT_FALSE(answered->supernode_not_reached);
        run.line(ask, Wait::NotReached);
        const auto not_reached = run.next_view();
        ASSERT_TRUE(not_reached);
        EXPECT_TRUE(not_reached->supernode_not_reached);
        run.line(address_line("10.205.226.187"), Wait::None);
        const auto addressed = run.next_view();
        ASSERT_TRUE(addressed);
        EXPECT_FALSE(addressed->supernode_not_reached);
        EXPECT_EQ(addressed->address, "10.205.226.187/24");
    }
    // An edge that answers its port has registered: asking again is its
    // routine, and the port tells how recent the supernode's answer is.
    kt::ResponderScript script;
    script.set("last-super 3\n");
    kt::ManagementResponder port(0, script.source());
    ASSERT_TRUE(port.ok());
    ViewerRun run(port.port());
    const auto first = run.next_view();
    ASSERT_TRUE(first && first->answering);
    run.line(ask, Wait::Asked);
    run.line(address_line("10.205.226.188"), Wait::Asked);
    const auto asked = run.next_view();
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->address, "10.205.226.188/24");
    EXPECT_FALSE(asked->supernode_not_reached);
    run.line(ask, Wait::NotReached);
    const auto not_reached = run.next_view();
    ASSERT_TRUE(not_reached);
    EXPECT_TRUE(not_reached->supernode_not_reached);
}

TEST(EdgeViewer, SendsNothingAfterItsEndNotEvenAnAnswerOnItsWay) {
    kt::ResponderScript script;
    script.set("last-super 1\npeer pSp 10.205.226.120/24 alice\n");
    kt::ManagementResponder port(0, script.source());
    ASSERT_TRUE(port.ok());
    ViewerRun run(port.port());
    ASSERT_TRUE(run.next_view());

    // The next answer comes late; the viewer ends while it is on its way.
    script.set("delay 400\nlast-super never\npeer pSp 10.205.226.120/24 alice\npeer pSp 10.0.0.9/24 late\n");
    const auto before = port.requests().size();
    ASSERT_TRUE(requests_reach(port, before + 1));
    run.end();
    ASSERT_TRUE(kt::eventually([&] { return port.answered() >= static_cast<int>(before) + 3; }));
    run.line("created local tap device IP: 10.205.226.187, Mask: 255.255.255.0, MAC: x");
    run.join();
    EXPECT_FALSE(run.view_waiting());
    // And it asked nothing more.
    EXPECT_LE(port.requests().size(), before + 3);
}

TEST(EdgeViewer, KeepsABoundedListUnderAFloodOfRows) {
    kt::ResponderScript script;
    script.set("last-super 0\npeers 5000\n");
    kt::ManagementResponder port(0, script.source());
    ASSERT_TRUE(port.ok());
    ViewerRun run(port.port());
    std::optional<wt::EdgeView> view;
    ASSERT_TRUE(kt::eventually(
        [&] {
            view = run.next_view(100ms);
            return view && view->answering && !view->peers.empty();
        },
        20s));
    EXPECT_LE(view->peers.size(), wt::max_peer_rows);
    EXPECT_LE(view->peers.size() + view->peers_left_out, 5000u);
    EXPECT_EQ(view->peers.front().description, "peer1");
    // The flood does not hold the viewer up: it ends when told.
    run.join();
}

}  // namespace
