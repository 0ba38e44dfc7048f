#pragma once
// The management port Kestrune chose for an edge may be taken by another
// program between the choice and the edge's bind: the edge then says so and
// ends. That is Kestrune's doing, not the user's, so the edge is started once
// more with another port, and the window does not see it stop in between.
#include <cstdint>
#include <functional>
#include <string_view>

namespace kestrune_gui::worker_thread {

// Whether the line is the edge's word that it could not bind its management
// port `port` (n2n 3.x: "ERROR: failed to bind management UDP port P").
bool says_management_port_taken(std::string_view line, std::uint16_t port);

// One edge's management port, as its output pump watches it.
class ManagementPortRetry {
public:
    // `start_again` launches the edge once more, with another port, and hands
    // it the window; false when it did not, as the edge was stopped meanwhile.
    // Empty for the second start itself: there is no third.
    ManagementPortRetry(std::uint16_t port, std::function<bool()> start_again);

    // Each line the edge prints; true for the one that says the port is taken.
    bool saw_line(std::string_view line);
    // The port is taken and the edge is to be started again: what fails from
    // here on is not the user's problem.
    bool starts_again() const { return taken_ && start_again_; }
    // At the edge's end: starts it again when its port was taken; whether the
    // new edge took over the window's reports.
    bool start_again_if_taken();

private:
    std::uint16_t port_;
    std::function<bool()> start_again_;
    bool taken_ = false;
};

}  // namespace kestrune_gui::worker_thread
