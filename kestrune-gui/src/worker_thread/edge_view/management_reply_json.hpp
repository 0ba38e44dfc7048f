#pragma once
#include <optional>
#include <string_view>

#include "worker_thread/edge_view/management_reply_datagram.hpp"

namespace kestrune_gui::worker_thread {

// Reads a datagram that is valid JSON: members of the root object that are
// texts or whole numbers, within the bounds of a ReplyDatagram; nested values,
// and numbers that are not whole or do not fit 64 bits, are passed over.
// Nothing when it is not JSON, not an object, deeper than 8, or lacks a
// "_tag" or a "_type" text.
std::optional<ReplyDatagram> read_reply_json(std::string_view datagram);

}  // namespace kestrune_gui::worker_thread
