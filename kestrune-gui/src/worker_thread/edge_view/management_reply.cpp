/*
 * Builds the request for a command and gathers its answer in a small state machine: waiting, rows,
 * then complete or failed. The constructor picks the kind of content from the command, and rows
 * are later read according to that kind. A datagram is first matched by its tag, then its type
 * moves the state on or adds a row. Once complete or failed, a reply no longer changes.
 */
#include "worker_thread/edge_view/management_reply.hpp"

#include <algorithm>
#include <limits>

#include "worker_thread/edge_view/management_reply_text.hpp"

namespace kestrune_gui::worker_thread {

namespace {

std::string_view type_of(ManagementCommand command) { return command_name(command); }

// Comparing with the maximum less b cannot wrap, so a sum that would overflow stops at the largest
// value.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace

std::string_view command_name(ManagementCommand command) {
    switch (command) {
        case ManagementCommand::Timestamps: return "timestamps";
        case ManagementCommand::Edges: return "edges";
        case ManagementCommand::Packetstats: return "packetstats";
    }
    return "";
}

std::string management_request(std::string_view tag, ManagementCommand command) {
    return "r " + std::string(tag) + " " + std::string(command_name(command));
}

ManagementReply::ManagementReply(ManagementCommand command, std::string tag) : command_(command), tag_(std::move(tag)) {
    switch (command) {
        case ManagementCommand::Timestamps: content_ = TimestampsReply{}; break;
        case ManagementCommand::Edges: content_ = EdgesReply{}; break;
        case ManagementCommand::Packetstats: content_ = PacketstatsReply{}; break;
    }
}

bool ManagementReply::take(std::string_view datagram) {
    const auto read = read_reply_datagram(datagram);
    if (read) return take(*read);
    unreadable();
    return false;
}

// Without a readable tag the datagram cannot be matched to a request, so the count may include one
// meant for another.
void ManagementReply::unreadable() {
    if (state_ != State::Rows) return;
    if (auto* edges = std::get_if<EdgesReply>(&content_)) ++edges->left_out;
}

bool ManagementReply::take(const ReplyDatagram& datagram) {
    const auto* read = &datagram;
    if (read->tag != tag_) return false;
    // A late datagram with this tag is still claimed, so that the caller need not offer it to
    // another reply.
    if (finished()) return true;
    if (read->type == "error") {
        state_ = State::Failed;
    } else if (read->type == "begin") {
        const auto* cmd = read->text("cmd");
        // A begin counts only once: a second one, or one for another command, fails the reply even
        // after rows have come.
        state_ = state_ == State::Waiting && cmd && *cmd == type_of(command_) ? State::Rows : State::Failed;
    } else if (read->type == "end") {
        state_ = state_ == State::Rows ? State::Complete : State::Failed;
    } else if (read->type == "row" && state_ == State::Rows) {
        take_row(*read);
    }
    return true;
}

void ManagementReply::take_row(const ReplyDatagram& row) {
    if (auto* timestamps = std::get_if<TimestampsReply>(&content_)) {
        timestamps->last_super = std::max<std::int64_t>(0, row.signed_number("last_super").value_or(0));
    } else if (auto* edges = std::get_if<EdgesReply>(&content_)) {
        // Rows past the limit are not stored, so a flood cannot grow the list: 600 readable rows
        // give 512 peers and 88 left out.
        if (edges->peers.size() >= max_peer_rows) {
            ++edges->left_out;
            return;
        }
        PeerView peer;
        if (const auto* address = row.text("ip4addr")) peer.address = displayable(*address, max_address_bytes);
        if (const auto* desc = row.text("desc")) peer.description = displayable(*desc, max_description_bytes);
        const auto* mode = row.text("mode");
        peer.direct = mode && *mode == "p2p";
        peer.last_seen = std::max<std::int64_t>(0, row.signed_number("last_seen").value_or(0));
        edges->peers.push_back(std::move(peer));
    } else if (auto* stats = std::get_if<PacketstatsReply>(&content_)) {
        // Data packets go either directly or through the supernode; the
        // broadcast row counts a part of the supernode's again, and the
        // cipher's row ("transop") the same packets once more.
        const auto* path = row.text("type");
        // The two paths are added up: 5 packets sent by p2p and 7 by super give 12, and a missing
        // number adds 0.
        if (!path || (*path != "p2p" && *path != "super")) return;
        stats->sent = saturating_add(stats->sent, row.unsigned_number("tx_pkt").value_or(0));
        stats->received = saturating_add(stats->received, row.unsigned_number("rx_pkt").value_or(0));
    }
}

}  // namespace kestrune_gui::worker_thread
