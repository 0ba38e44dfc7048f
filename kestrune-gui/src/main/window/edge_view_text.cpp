/*
 * Turns a view of the edge into the strings the side panel draws, without calling ImGui or keeping
 * any state. The lines above the peer table come from edge_view_lines; a table row comes from
 * peer_row_text, which leaves its last cell to seen_ago_text. The time is passed in, so equal
 * arguments give equal text.
 */
#include "main/window/edge_view_text.hpp"

namespace kestrune_gui {

std::vector<std::string> edge_view_lines(const worker_thread::EdgeView& view,
                                         const worker_thread::EdgeProblem* problem) {
    std::vector<std::string> lines;
    // What the port said last is not shown as if it were current.
    if (view.supernode_not_reached || (view.answering && !view.supernode_connected))
        lines.emplace_back("Supernode: not reached");
    else if (!view.answering)
        lines.emplace_back("Edge: not answering");
    else
        lines.emplace_back(problem ? "VPN: not working" : "Supernode: connected");
    if (!view.address.empty()) lines.push_back("Address: " + view.address.str());
    if (view.answering) {
        lines.push_back("Packets: " + std::to_string(view.packets_sent) + " sent, " +
                        std::to_string(view.packets_received) + " received");
        // Counts only the peers the view carries: 3 carried and 2 left out read "Peers: 3 (2 more
        // not shown)".
        std::string peers = "Peers: " + std::to_string(view.peers.size());
        if (view.peers_left_out > 0) peers += " (" + std::to_string(view.peers_left_out) + " more not shown)";
        lines.push_back(std::move(peers));
    }
    return lines;
}

std::string seen_ago_text(std::int64_t then, std::int64_t now) {
    // Subtracting in unsigned arithmetic cannot overflow whatever the edge sent.
    const std::uint64_t ago = then >= now ? 0 : static_cast<std::uint64_t>(now) - static_cast<std::uint64_t>(then);
    if (ago < 60) return std::to_string(ago) + " s ago";
    // Each division rounds down, so the larger unit counts whole ones only: 119 s reads "1 min
    // ago", 7199 s "1 h ago" and 90000 s "1 d ago".
    if (ago < 60 * 60) return std::to_string(ago / 60) + " min ago";
    if (ago < 24 * 60 * 60) return std::to_string(ago / (60 * 60)) + " h ago";
    return std::to_string(ago / (24 * 60 * 60)) + " d ago";
}

PeerRowText peer_row_text(const worker_thread::PeerView& peer, std::int64_t now) {
    return {peer.address.str(), peer.description.str(), peer.direct ? "direct" : "via supernode",
            seen_ago_text(peer.last_seen, now)};
}

}  // namespace kestrune_gui
