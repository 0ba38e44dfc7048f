#pragma once
#include <boost/asio/any_io_executor.hpp>

#include <cstdint>
#include <optional>

namespace kestrune_gui::worker_thread {

// A UDP port on 127.0.0.1 that no socket holds right now: the system picks it
// for a socket bound to port 0, which is then closed. Nothing when the system
// has none to give.
std::optional<std::uint16_t> free_loopback_udp_port(const boost::asio::any_io_executor& executor);

}  // namespace kestrune_gui::worker_thread
