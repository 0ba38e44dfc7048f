#pragma once
// Asking the edge to end: n2n's edge takes the plain-text datagram "stop" on
// its management port (any local sender, no password, on every platform),
// leaves its loop, unregisters from its supernode and exits.
#include <cstdint>

#include "worker_thread/edge/ending_bounds.hpp"

namespace kestrune_gui::worker_thread {

// Windows: sends "stop" to 127.0.0.1:`port`, fire and forget. Linux sends it
// with a StopRequest (edge_goodbye_linux.hpp), which also tells whether the
// port refused it.
void send_stop_request(std::uint16_t port) noexcept;

}  // namespace kestrune_gui::worker_thread
