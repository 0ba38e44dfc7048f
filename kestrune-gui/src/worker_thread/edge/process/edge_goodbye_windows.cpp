/*
 * Sends one UDP datagram, the text "stop", to a port on the loopback address, starting and
 * cleaning up Winsock within the call and reporting no failure.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include "worker_thread/edge/process/edge_goodbye.hpp"

namespace kestrune_gui::worker_thread {

void send_stop_request(std::uint16_t port) noexcept {
    WSADATA data;
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
    const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s != INVALID_SOCKET) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = ::htons(port);
        to.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
        // sizeof counts the closing null, so 4 bytes are sent.
        constexpr char stop[] = "stop";
        (void)::sendto(s, stop, sizeof stop - 1, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        ::closesocket(s);
    }
    ::WSACleanup();
}

}  // namespace kestrune_gui::worker_thread
