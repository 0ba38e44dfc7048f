#pragma once
// One line of the edge's output, read once for all that watch it: the problem
// watch and the edge's viewer take what it says from here.
#include <optional>
#include <string>
#include <string_view>

#include "worker_thread/edge/problems/edge_failure_lines.hpp"

namespace kestrune_gui::worker_thread {

struct EdgeLine {
    std::string_view text;
    // What it says, if it is one of the edge's known lines.
    std::optional<EdgeLineSign> sign;
    // The edge's own address with its prefix length, e.g. "10.205.226.187/24",
    // if the line gives it.
    std::optional<std::string> address;
};

// Reads the line: its sign, and its address where it has none.
EdgeLine read_line(std::string_view text);

}  // namespace kestrune_gui::worker_thread
