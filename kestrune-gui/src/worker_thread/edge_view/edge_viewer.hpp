#pragma once
// What one running edge shows the window (EdgeView): its own address
// from its output, the rest from its management port on 127.0.0.1, asked
// about once a second. The view goes to the window as ToMain::EdgeView when
// it has changed, the first time after the first poll, and never after end().
// Lives on the worker's io_context; the poll task holds it while it runs.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "messages/channels.hpp"
#include "messages/edge_view.hpp"
#include "worker_thread/edge/edge_line.hpp"
#include "worker_thread/edge/problems/supernode_wait.hpp"
#include "worker_thread/edge_view/management_reply.hpp"

namespace kestrune_gui::worker_thread {

// How often the port is asked, and how long the answers may take: a port that
// sends nothing back within the bound is not answering.
inline constexpr std::chrono::milliseconds management_poll_period{1000};
inline constexpr std::chrono::milliseconds management_answer_bound{1000};

// The edge re-registers with its supernode every 20 s (n2n's
// REGISTER_SUPER_INTERVAL_DFL; Kestrune gives no -i) and notes the time of the
// supernode's answer as last_super. It checks when its loop wakes, which our
// polls make happen each second: measured, last_super is at most 20.2 s old
// while connected. One poll period and the edge's whole seconds on top.
inline constexpr std::int64_t edge_register_interval_seconds = 20;
inline constexpr std::int64_t supernode_heard_within_seconds = edge_register_interval_seconds + 2;

// Whether a supernode last heard at `last_super` (Unix seconds, 0: never)
// counts as connected at `now`.
bool supernode_heard(std::int64_t last_super, std::int64_t now);

class EdgeViewer {
    struct Made {};  // made through start() only

public:
    // Starts polling the edge's management port.
    static std::shared_ptr<EdgeViewer> start(const boost::asio::any_io_executor& executor, std::uint16_t port,
                                             ToMainSender reports);
    EdgeViewer(Made, std::uint16_t port, ToMainSender reports);
    EdgeViewer(const EdgeViewer&) = delete;
    EdgeViewer& operator=(const EdgeViewer&) = delete;

    // Every line the edge prints, with what the problem watch says of the
    // supernode after it: the one with the edge's address, and a change of
    // that word, change the view.
    void saw_output_line(const EdgeLine& line, SupernodeWait supernode);
    // The edge is stopped or gone: polling ends, nothing more is sent, and an
    // answer still on its way is ignored.
    void end();
    bool ended() const { return ended_; }

private:
    // One reply each to the three questions of a poll.
    using Replies = std::array<ManagementReply, 3>;

    static boost::asio::awaitable<void> poll_loop(std::shared_ptr<EdgeViewer> self);
    // One poll: the exchange with the edge, then what it said folded into the view.
    boost::asio::awaitable<void> poll_once(const std::shared_ptr<EdgeViewer>& self,
                                           boost::asio::ip::udp::socket& socket, boost::asio::steady_timer& deadline);
    // Asks the three questions and takes the answers until all are in, the
    // deadline passes or the viewer ends; whether the edge answered any.
    boost::asio::awaitable<bool> exchange(const std::shared_ptr<EdgeViewer>& self, boost::asio::ip::udp::socket& socket,
                                          boost::asio::steady_timer& deadline, Replies& replies);
    // Takes what the replies hold into the view.
    void fold(const Replies& replies, bool heard);
    // The view's word on the supernode from the watch's and the port's.
    void judge_supernode();
    std::string next_tag();
    void publish();

    const std::uint16_t port_;
    ToMainSender reports_;
    bool ended_ = false;
    bool polled_ = false;
    std::uint32_t tag_counter_ = 0;
    std::uint64_t poll_count_ = 0;
    bool deadline_passed_ = false;
    std::int64_t last_super_ = 0;
    bool timestamps_known_ = false;
    EdgeView view_;
    SupernodeWait supernode_ = SupernodeWait::None;
    // What the window has; nothing before the first poll's view.
    std::optional<EdgeView> sent_;
    // The poll task's socket and timer while it runs, so that end() can wake it.
    boost::asio::ip::udp::socket* socket_ = nullptr;
    boost::asio::steady_timer* timer_ = nullptr;
};

}  // namespace kestrune_gui::worker_thread
