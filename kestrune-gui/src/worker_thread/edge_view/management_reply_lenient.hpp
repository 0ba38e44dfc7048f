#pragma once
#include <optional>
#include <string_view>

#include "worker_thread/edge_view/management_reply_datagram.hpp"

namespace kestrune_gui::worker_thread {

// Reads what the edge prints: a flat object of "name":value members whose
// texts are not escaped. A text ends at the quote that is followed by the next
// member's "name": or by the object's end; numbers are read as they stand.
// Anything else, or no "_tag" and "_type" text, gives nothing.
std::optional<ReplyDatagram> read_reply_leniently(std::string_view datagram);

}  // namespace kestrune_gui::worker_thread
