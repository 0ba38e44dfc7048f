#pragma once
// Asking the edge to end: n2n's edge takes the plain-text datagram "stop" on
// its management port (any local sender, no password, on every platform),
// leaves its loop, unregisters from its supernode and exits.
#include <chrono>
#include <cstdint>

namespace kestrune_gui::worker_thread {

// How long an edge that has been asked to end gets before it is ended by
// force. n2n 3.1.1 needs about a fifth of a second.
inline constexpr std::chrono::milliseconds goodbye_wait{1000};

// Sends "stop" to 127.0.0.1:`port`. Fire and forget; on Linux only system
// calls, so that a forked child may use it.
void send_stop_request(std::uint16_t port) noexcept;

}  // namespace kestrune_gui::worker_thread
