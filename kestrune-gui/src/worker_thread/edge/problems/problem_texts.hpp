#pragma once
// The words the window shows for each problem.
#include <optional>
#include <string>
#include <string_view>

#include "messages/edge_problem.hpp"
#include "worker_thread/edge/process/edge_process.hpp"

namespace kestrune_gui::worker_thread {

// Where the edge is looked for: the working directory, and the program in it.
struct EdgeLocation {
    std::string folder;
    // The program's full path, e.g. "/home/ann/run/edge" or "C:\n2n\edge.exe".
    std::string program;
    // The program's file name, e.g. "edge" or "edge.exe".
    std::string file_name;
    // The full path as a command line of this system takes it.
    std::string program_for_shell;
};

// This process's working directory with the edge in it (platform file).
EdgeLocation edge_location();

// The problem a failed launch is (platform file).
EdgeProblem launch_problem(const LaunchError& error, const EdgeLocation& where);

// The problem an edge line raised; `detail` is the edge's last error line
// before it, if any, for the problems that tell it.
EdgeProblem line_problem(EdgeProblem::Kind kind, const EdgeLocation& where, std::string_view detail);

// The edge ended by itself with no known failure; `last_error` is its last
// error line, if any.
EdgeProblem ended_by_itself(std::string_view last_error);

// The problem shown, worded for an edge that has ended, when its words are
// true only while the edge runs (it keeps trying, press Stop).
std::optional<EdgeProblem> after_the_end(const EdgeProblem& shown);

}  // namespace kestrune_gui::worker_thread
