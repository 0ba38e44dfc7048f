#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "worker_thread/edge/process/edge_goodbye_linux.hpp"

namespace kestrune_gui::worker_thread {

StopRequest::StopRequest(std::uint16_t port) noexcept
    : socket_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {
    if (socket_.get() < 0) return;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Connected, so that the port's refusal comes back to this socket.
    if (::connect(socket_.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) return;
    constexpr char stop[] = "stop";
    (void)::send(socket_.get(), stop, sizeof stop - 1, 0);
}

bool StopRequest::refused() const noexcept {
    if (socket_.get() < 0) return false;
    pollfd watched{socket_.get(), 0, 0};
    if (::poll(&watched, 1, 0) <= 0 || (watched.revents & POLLERR) == 0) return false;
    int error = 0;
    socklen_t length = sizeof error;
    // Refused, or failed otherwise: either way the datagram did not reach the edge.
    return ::getsockopt(socket_.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0;
}

}  // namespace kestrune_gui::worker_thread
