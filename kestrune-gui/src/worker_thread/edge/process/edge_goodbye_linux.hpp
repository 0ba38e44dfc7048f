#pragma once
// Linux: "stop" sent from a socket connected to the edge's management port.
// On loopback a port that nothing listens on answers at once with "port
// unreachable", which leaves an error on the socket: then the datagram
// cannot end the edge, and there is no point in waiting for it.
// Only system calls, so that a forked child may use it.
#include <cstdint>

#include "platform/fd.hpp"

namespace kestrune_gui::worker_thread {

class StopRequest {
public:
    // Sends "stop" to 127.0.0.1:`port`.
    explicit StopRequest(std::uint16_t port) noexcept;

    // Turns readable (POLLERR) when the port refuses the datagram; -1 when
    // no socket could be made.
    int descriptor() const noexcept { return socket_.get(); }
    // Whether the port has refused the datagram by now (nothing listens
    // there), or sending it failed otherwise.
    bool refused() const noexcept;

private:
    platform::Fd socket_;
};

}  // namespace kestrune_gui::worker_thread
