#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "text/drawable_text.hpp"

// The worker's module name, kept for these records that both threads share.
namespace kestrune_gui::worker_thread {

// One other edge of the community, as the running edge knows it.
struct PeerView {
    // As the edge gives it, e.g. "10.205.226.120/24".
    DrawableText address;
    // The peer's own name for itself, cut short.
    DrawableText description;
    // Reached directly rather than through the supernode.
    bool direct = false;
    // When the edge last heard from it, Unix seconds.
    std::int64_t last_seen = 0;
    bool operator==(const PeerView&) const = default;
};

// What the running edge knows: from its management port, and its own address
// from its output.
struct EdgeView {
    // The management port answered the last poll; the fields below from the
    // port keep their last values while it does not.
    bool answering = false;
    // The supernode was heard within the edge's own re-registration period.
    bool supernode_connected = false;
    // The edge's own address with its prefix length, e.g. "10.205.226.187/24";
    // empty until the edge has printed it.
    DrawableText address;
    std::vector<PeerView> peers;
    // Peer rows not in `peers`: past the bound kept, or unreadable.
    std::size_t peers_left_out = 0;
    std::uint64_t packets_sent = 0;
    std::uint64_t packets_received = 0;
    // The edge has not reached its supernode, as its output tells: a problem
    // says so, or it has asked for its address, has no answer yet and
    // meanwhile answers nothing on its port.
    bool supernode_not_reached = false;
    bool operator==(const EdgeView&) const = default;
};

}  // namespace kestrune_gui::worker_thread
