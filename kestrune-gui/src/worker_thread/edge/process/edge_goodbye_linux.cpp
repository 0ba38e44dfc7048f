#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "worker_thread/edge/process/edge_goodbye.hpp"

namespace kestrune_gui::worker_thread {

void send_stop_request(std::uint16_t port) noexcept {
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    constexpr char stop[] = "stop";
    (void)::sendto(s, stop, sizeof stop - 1, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    ::close(s);
}

}  // namespace kestrune_gui::worker_thread
