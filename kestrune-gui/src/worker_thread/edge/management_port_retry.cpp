#include "worker_thread/edge/management_port_retry.hpp"

#include <string>
#include <utility>

#include "worker_thread/edge/problems/edge_failure_lines.hpp"

namespace kestrune_gui::worker_thread {

bool says_management_port_taken(std::string_view line, std::uint16_t port) {
    return edge_message(line) == "ERROR: failed to bind management UDP port " + std::to_string(port);
}

ManagementPortRetry::ManagementPortRetry(std::uint16_t port, std::function<bool()> start_again)
    : port_(port), start_again_(std::move(start_again)) {}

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
