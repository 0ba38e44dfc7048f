#include "worker_thread/edge_view/edge_viewer.hpp"

#include <boost/asio/buffer.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/socket_base.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <array>
#include <string>
#include <utility>

#include "log/logger.hpp"
#include "worker_thread/log_target.hpp"

namespace kestrune_gui::worker_thread {

namespace {
using boost::asio::ip::udp;
using boost::system::error_code;

// Large enough for a few thousand rows arriving between two reads.
constexpr int receive_buffer_bytes = 1 << 20;
// The edge keeps 9 characters of a tag.
constexpr std::uint32_t tag_wrap = 100000000;

std::int64_t unix_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Errors after which the socket can still receive: an ICMP "port unreachable"
// for an earlier request (no port yet, or an edge without one), and, on
// Windows, a datagram larger than the buffer.
bool passing(const error_code& ec) {
    return ec == boost::asio::error::connection_refused || ec == boost::asio::error::connection_reset ||
           ec == boost::asio::error::message_size;
}
}  // namespace

bool supernode_heard(std::int64_t last_super, std::int64_t now) {
    return last_super > 0 && now - last_super <= supernode_heard_within_seconds;
}

EdgeViewer::EdgeViewer(Made, std::uint16_t port, ToMainSender reports) : port_(port), reports_(std::move(reports)) {}

std::shared_ptr<EdgeViewer> EdgeViewer::start(const boost::asio::any_io_executor& executor, std::uint16_t port,
                                              ToMainSender reports) {
    auto viewer = std::make_shared<EdgeViewer>(Made{}, port, std::move(reports));
    boost::asio::co_spawn(executor, poll_loop(viewer), boost::asio::detached);
    return viewer;
}

void EdgeViewer::saw_output_line(const EdgeLine& line, SupernodeWait supernode) {
    if (ended_) return;
    bool changed = false;
    if (line.address && *line.address != view_.address) {
        view_.address = *line.address;
        changed = true;
    }
    const bool was_not_reached = view_.supernode_not_reached;
    supernode_ = supernode;
    judge_supernode();
    if (changed || view_.supernode_not_reached != was_not_reached) publish();
}

void EdgeViewer::judge_supernode() {
    // An edge that asks again while it answers its port has been registered:
    // the port then tells how recent its supernode's answer is.
    view_.supernode_not_reached =
        supernode_ == SupernodeWait::NotReached || (supernode_ == SupernodeWait::Asked && !view_.answering);
}

void EdgeViewer::end() {
    ended_ = true;
    error_code ignored;
    if (socket_) socket_->cancel(ignored);
    if (timer_) timer_->cancel();
}

std::string EdgeViewer::next_tag() {
    tag_counter_ = tag_counter_ % (tag_wrap - 1) + 1;
    return std::to_string(tag_counter_);
}

void EdgeViewer::publish() {
    if (ended_ || !polled_ || view_ == sent_) return;
    sent_ = view_;
    (void)reports_.send(ToMain::EdgeView{view_});
}

boost::asio::awaitable<void> EdgeViewer::poll_loop(std::shared_ptr<EdgeViewer> self) {
    const auto executor = co_await boost::asio::this_coro::executor;
    udp::socket socket(executor);
    boost::asio::steady_timer timer(executor);
    struct Registered {
        EdgeViewer& viewer;
        ~Registered() {
            viewer.socket_ = nullptr;
            viewer.timer_ = nullptr;
        }
    } registered{*self};
    self->socket_ = &socket;
    self->timer_ = &timer;

    // Connected, so that only the edge's port is heard. Should this fail, every
    // poll finds the port not answering.
    error_code ec;
    socket.open(udp::v4(), ec);
    if (!ec) {
        error_code ignored;
        socket.set_option(boost::asio::socket_base::receive_buffer_size(receive_buffer_bytes), ignored);
        socket.connect(udp::endpoint(boost::asio::ip::address_v4::loopback(), self->port_), ec);
    }
    if (ec) KESTRUNE_LOG_DEBUG(log_target, "cannot open a socket for the edge's management port: ", ec.message());

    auto next = std::chrono::steady_clock::now() + management_poll_period;
    while (!self->ended_) {
        timer.expires_at(next);
        co_await timer.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ec));
        if (self->ended_) break;
        co_await self->poll_once(self, socket, timer);
        if (self->ended_) break;
        self->polled_ = true;
        self->publish();
        // A poll that took its whole bound is followed by the next one at once.
        next = std::max(next + management_poll_period, std::chrono::steady_clock::now());
    }
}

boost::asio::awaitable<void> EdgeViewer::poll_once(const std::shared_ptr<EdgeViewer>& self, udp::socket& socket,
                                                   boost::asio::steady_timer& deadline) {
    Replies replies{ManagementReply(ManagementCommand::Timestamps, next_tag()),
                    ManagementReply(ManagementCommand::Edges, next_tag()),
                    ManagementReply(ManagementCommand::Packetstats, next_tag())};
    bool heard = false;
    if (socket.is_open()) heard = co_await exchange(self, socket, deadline, replies);
    if (ended_) co_return;
    fold(replies, heard);
}

boost::asio::awaitable<bool> EdgeViewer::exchange(const std::shared_ptr<EdgeViewer>& self, udp::socket& socket,
                                                  boost::asio::steady_timer& deadline, Replies& replies) {
    bool heard = false;
    // The deadline's handler may still come after a cancel, even after this
    // poll: it acts only for the poll it was set for.
    const auto poll = ++poll_count_;
    deadline_passed_ = false;
    deadline.expires_after(management_answer_bound);
    deadline.async_wait([self, poll](error_code ec) {
        if (ec || poll != self->poll_count_) return;
        self->deadline_passed_ = true;
        error_code ignored;
        if (self->socket_) self->socket_->cancel(ignored);
    });
    error_code ec;
    for (const auto& reply : replies) {
        const auto request = management_request(reply.tag(), reply.command());
        co_await socket.async_send(boost::asio::buffer(request),
                                   boost::asio::redirect_error(boost::asio::use_awaitable, ec));
        if (ec && !passing(ec)) break;
    }
    // One byte more than a datagram may have, to see one that is larger.
    std::array<char, max_reply_datagram + 1> buffer;
    const auto all_finished = [&] {
        for (const auto& r : replies)
            if (!r.finished()) return false;
        return true;
    };
    while (!deadline_passed_ && !ended_ && !all_finished()) {
        const std::size_t n = co_await socket.async_receive(
            boost::asio::buffer(buffer), boost::asio::redirect_error(boost::asio::use_awaitable, ec));
        if (ec) {
            if (passing(ec)) continue;
            break;
        }
        if (n > max_reply_datagram) continue;
        const auto datagram = read_reply_datagram(std::string_view(buffer.data(), n));
        for (auto& reply : replies) {
            if (!datagram) {
                reply.unreadable();
            } else if (reply.take(*datagram)) {
                heard = true;
                break;
            }
        }
    }
    deadline.cancel();
    co_return heard;
}

void EdgeViewer::fold(const Replies& replies, bool heard) {
    view_.answering = heard;
    judge_supernode();
    if (!heard) return;
    for (const auto& reply : replies) {
        if (!reply.usable()) continue;
        if (const auto* timestamps = std::get_if<TimestampsReply>(&reply.content())) {
            last_super_ = timestamps->last_super;
            timestamps_known_ = true;
        } else if (const auto* edges = std::get_if<EdgesReply>(&reply.content())) {
            view_.peers = edges->peers;
            view_.peers_left_out = edges->left_out;
        } else if (const auto* stats = std::get_if<PacketstatsReply>(&reply.content())) {
            view_.packets_sent = stats->sent;
            view_.packets_received = stats->received;
        }
    }
    view_.supernode_connected = timestamps_known_ && supernode_heard(last_super_, unix_now());
}

}  // namespace kestrune_gui::worker_thread
