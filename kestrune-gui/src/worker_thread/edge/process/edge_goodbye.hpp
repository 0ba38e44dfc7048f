#pragma once
// Asking the edge to end: n2n's edge takes the plain-text datagram "stop" on
// its management port (any local sender, no password, on every platform),
// leaves its loop, unregisters from its supernode and exits.
#include <chrono>
#include <cstdint>

namespace kestrune_gui::worker_thread {

// How long an edge that has been sent "stop" gets before it is ended
// otherwise (on Linux SIGTERM first, then force). n2n 3.1.1 needs about a
// fifth of a second.
inline constexpr std::chrono::milliseconds goodbye_wait{1000};

// Windows: sends "stop" to 127.0.0.1:`port`, fire and forget. Linux sends it
// with a StopRequest (edge_goodbye_linux.hpp), which also tells whether the
// port refused it.
void send_stop_request(std::uint16_t port) noexcept;

}  // namespace kestrune_gui::worker_thread
