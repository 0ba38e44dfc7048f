#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "messages/edge_view.hpp"
#include "messages/edge_problem.hpp"

namespace kestrune_gui {

// One peer's row in the side panel: its cells, left to right.
struct PeerRowText {
    std::string address;
    std::string description;
    std::string path;  // "direct" or "via supernode"
    std::string seen;  // e.g. "12 s ago"
};

// The view's lines above the peer rows, in order: the supernode, the address,
// the packet counters and the number of peers (with those the edge named but
// the view left out) while the edge answers; only
// "Edge: not answering" (and the address, which comes from the edge's output)
// while it does not. While the view says the supernode is not reached the
// first line is "Supernode: not reached"; with a problem shown (`problem`, or
// none) the supernode is never "connected": "VPN: not working" stands in its
// place.
std::vector<std::string> edge_view_lines(const worker_thread::EdgeView& view,
                                         const worker_thread::EdgeProblem* problem = nullptr);

// How long ago, from Unix seconds then and now: "12 s ago", "3 min ago",
// "5 h ago", "2 d ago". A time ahead of `now` reads as "0 s ago".
std::string seen_ago_text(std::int64_t then, std::int64_t now);

// The peer's row; its address and description came fit to draw.
PeerRowText peer_row_text(const worker_thread::PeerView& peer, std::int64_t now);

}  // namespace kestrune_gui
