#pragma once
// The lines of the n2n 3.1.1 edge's output that tell why its VPN does not
// work, and those that look alarming but are harmless.
#include <optional>
#include <string_view>

#include "messages/edge_problem.hpp"

namespace kestrune_gui::worker_thread {

struct EdgeLineSign {
    enum class Meaning {
        // A failure: `problem` says which.
        Failure,
        // Says "error" or "warning" and means nothing for the VPN.
        Harmless,
        // The edge has asked its supernode for an address.
        AskedSupernode,
        // The supernode has answered the edge.
        SupernodeAnswered,
    };
    Meaning meaning;
    EdgeProblem::Kind problem = EdgeProblem::Kind::EndedByItself;
    bool operator==(const EdgeLineSign&) const = default;
};

// What the line says, if it is one of the edge's known lines.
std::optional<EdgeLineSign> read_edge_line(std::string_view line);

// The version in the banner every n2n edge prints before its usage text
// ("Welcome to n2n v.1.3.2 for unknown"), if the line is that banner.
std::optional<std::string_view> n2n_banner_version(std::string_view line);

// The line without the edge's time stamp and source ("17/Dec/2026 17:40:01
// [edge.c:1135] "), as a user may read it.
std::string_view edge_message(std::string_view line);

// Whether the line reports an error (n2n's "ERROR: ", or a Windows edge's
// own words for one).
bool is_error_line(std::string_view line);

}  // namespace kestrune_gui::worker_thread
