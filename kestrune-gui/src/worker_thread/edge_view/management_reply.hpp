#pragma once
// The reply to one request of the edge's management port. A request "r TAG
// COMMAND" is answered with one JSON object per datagram, each carrying TAG: a
// begin, the rows, an end (or a single error).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "worker_thread/edge_view/management_reply_datagram.hpp"
#include "messages/edge_view.hpp"

namespace kestrune_gui::worker_thread {

// Peers kept from one reply; further rows are only counted.
inline constexpr std::size_t max_peer_rows = 512;
// The edge keeps 15 bytes of a description; anything longer is cut here.
inline constexpr std::size_t max_description_bytes = 64;
// "255.255.255.255/32" has 18.
inline constexpr std::size_t max_address_bytes = 48;

enum class ManagementCommand { Timestamps, Edges, Packetstats };

std::string_view command_name(ManagementCommand command);
// The read request for a command, e.g. "r 17 edges".
std::string management_request(std::string_view tag, ManagementCommand command);

// What a complete reply says, per command.
struct TimestampsReply {
    // Unix seconds; 0 when the supernode has never been heard.
    std::int64_t last_super = 0;
};
struct EdgesReply {
    std::vector<PeerView> peers;
    // Rows past max_peer_rows and rows that could not be read.
    std::size_t left_out = 0;
};
struct PacketstatsReply {
    std::uint64_t sent = 0;
    std::uint64_t received = 0;
};
using ReplyContent = std::variant<TimestampsReply, EdgesReply, PacketstatsReply>;

// Gathers the reply to one request from the datagrams as they come: rows
// count from a begin of its tag and command on, until the end of its tag. A
// reply whose end does not come in time (lost in a flood) still counts with
// the rows that came; one without a begin, or with an error, does not.
class ManagementReply {
public:
    ManagementReply(ManagementCommand command, std::string tag);

    // Takes one datagram as received (or as read); false when it is not of
    // this request.
    bool take(std::string_view datagram);
    bool take(const ReplyDatagram& datagram);
    // A datagram that could not be read came: while rows come, one of them.
    void unreadable();
    // The end has come after the begin (an error reply never completes).
    bool complete() const { return state_ == State::Complete; }
    // Done: complete, or failed.
    bool finished() const { return state_ == State::Complete || state_ == State::Failed; }
    // What came counts: complete, or begun and still waiting for its end.
    bool usable() const { return state_ == State::Complete || state_ == State::Rows; }
    const ReplyContent& content() const { return content_; }
    ManagementCommand command() const { return command_; }
    const std::string& tag() const { return tag_; }

private:
    enum class State { Waiting, Rows, Complete, Failed };
    void take_row(const ReplyDatagram& row);

    ManagementCommand command_;
    std::string tag_;
    State state_ = State::Waiting;
    ReplyContent content_;
};

}  // namespace kestrune_gui::worker_thread
