/*
 * Finds a free loopback UDP port by binding a short-lived socket and reading its number back.
 */
#include "worker_thread/edge/free_udp_port.hpp"

#include <boost/asio/ip/udp.hpp>

namespace kestrune_gui::worker_thread {

std::optional<std::uint16_t> free_loopback_udp_port(const boost::asio::any_io_executor& executor) {
    using boost::asio::ip::udp;
    boost::system::error_code ec;
    udp::socket socket(executor);
    socket.open(udp::v4(), ec);
    if (!ec) socket.bind(udp::endpoint(boost::asio::ip::address_v4::loopback(), 0), ec);
    if (ec) return std::nullopt;
    const auto endpoint = socket.local_endpoint(ec);
    if (ec || endpoint.port() == 0) return std::nullopt;
    // The socket closes on return, so another program may take the port before the caller uses it.
    return endpoint.port();
}

}  // namespace kestrune_gui::worker_thread
