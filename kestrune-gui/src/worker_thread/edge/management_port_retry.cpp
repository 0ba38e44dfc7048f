/*
 * Watches the edge's lines for the one saying that its management port is taken, and allows one
 * new start after it. saw_line only notes the match; the stored callback runs later, when
 * start_again_if_taken is called.
 */
#include "worker_thread/edge/management_port_retry.hpp"

#include <array>
#include <charconv>
#include <string>
#include <utility>

#include "worker_thread/edge/problems/edge_failure_lines.hpp"

namespace kestrune_gui::worker_thread {

bool says_management_port_taken(std::string_view line, std::uint16_t port) {
    // Asked of every line: nothing is built for it.
    constexpr std::string_view words = "ERROR: failed to bind management UDP port ";
    const auto message = edge_message(line);
    if (!message.starts_with(words)) return false;
    // The highest port, 65535, has five digits, so to_chars always has room.
    std::array<char, 8> digits;
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), port).ptr;
    // The whole rest must match: for port 5000, a line ending in 50001 does not count.
    return message.substr(words.size()) ==
           std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data()));
}

ManagementPortRetry::ManagementPortRetry(std::uint16_t port, std::function<bool()> start_again)
    : port_(port), start_again_(std::move(start_again)) {}

// True for the first matching line only; repeats give false.
bool ManagementPortRetry::saw_line(std::string_view line) {
    if (taken_ || !says_management_port_taken(line, port_)) return false;
    taken_ = true;
    return true;
}

bool ManagementPortRetry::start_again_if_taken() {
    if (!starts_again()) return false;
    // Once only, whatever comes of it.
    return std::exchange(start_again_, nullptr)();
}

}  // namespace kestrune_gui::worker_thread
