// A peer's row as the edge prints it: whatever the peer calls itself, the row
// reads with the edge's own address, path and time, and the description as the
// edge printed it (cut to its bound and made fit to draw, nothing decoded).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>

#include "edge_rows.hpp"
#include "fuzz_check.hpp"
#include "worker_thread/edge_view/management_reply.hpp"
#include "worker_thread/edge_view/management_reply_text.hpp"

using kestrune_fuzz::check;
namespace wt = kestrune_gui::worker_thread;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const auto row = kestrune_fuzz::edge_row_from(in);
    wt::ManagementReply reply(wt::ManagementCommand::Edges, "7");
    reply.take(kestrune_fuzz::begin_datagram("7", "edges"));
    reply.take(row.printed("7", in));
    reply.take(kestrune_fuzz::end_datagram("7", "edges"));
    check(reply.complete(), "the reply completes");
    const auto& edges = std::get<wt::EdgesReply>(reply.content());
    check(edges.peers.size() == 1 && edges.left_out == 0, "the row is read");
    const auto& peer = edges.peers.front();
    check(peer.address == row.address, "the address is the edge's");
    check(peer.direct == (row.mode == "p2p"), "the path is the edge's");
    check(peer.last_seen == std::max<std::int64_t>(0, row.last_seen), "the time is the edge's");
    check(peer.description == wt::displayable(row.description, wt::max_description_bytes),
          "the description shows as the edge printed it");
    return 0;
}
