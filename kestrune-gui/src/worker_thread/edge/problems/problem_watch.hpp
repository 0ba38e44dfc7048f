#pragma once
// Reads one edge's output lines for why its VPN does not work, and its end.
// Keeps the problem the window shows: one at a time, the one that explains the
// failure best (a failure of the edge's device or of its supernode's answer
// before a supernode not reached yet). Logs each problem once, and the edge's end.
// The one judge of whether the edge has reached its supernode: the edge's
// viewer takes that from here.
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "worker_thread/edge/edge_line.hpp"
#include "worker_thread/edge/problems/problem_texts.hpp"
#include "worker_thread/edge/problems/supernode_wait.hpp"
#include "messages/to_main.hpp"

namespace kestrune_gui::worker_thread {

class ProblemWatch {
public:
    explicit ProblemWatch(EdgeLocation where);

    // Each line the edge prints, in order: a report for the window when the
    // problem shown changes.
    std::optional<ToMain::N2NProblem> saw_line(const EdgeLine& line);
    // Stop was asked for: the end that follows is not the edge's own.
    void stop_requested() { stop_requested_ = true; }
    // The edge has ended and its output with it: logs how, and gives a report
    // when it ended by itself with nothing else shown, or when the problem
    // shown said what only a running edge does.
    std::optional<ToMain::N2NProblem> ended();

    const std::optional<EdgeProblem>& shown() const { return shown_; }
    // What the lines so far say of the edge's supernode.
    SupernodeWait supernode() const;

private:
    std::optional<ToMain::N2NProblem> raise(EdgeProblem problem);
    std::optional<ToMain::N2NProblem> worded_for_the_end();

    EdgeLocation where_;
    std::chrono::steady_clock::time_point launched_ = std::chrono::steady_clock::now();
    std::optional<EdgeProblem> shown_;
    std::set<EdgeProblem::Kind> logged_;
    // The first line of the last run of error lines: it says what happened;
    // the edge's later lines of a run say only what failed because of it.
    std::string last_error_;
    bool in_error_run_ = false;
    int unanswered_requests_ = 0;
    // Asked for an address; no answer, nor the address, since.
    bool awaiting_answer_ = false;
    bool stop_requested_ = false;
};

// Logs a problem the window is told of.
void log_problem(const EdgeProblem& problem);

}  // namespace kestrune_gui::worker_thread
