#include "worker_thread/edge/problems/problem_watch.hpp"

#include <cstdio>
#include <utility>

#include "log/logger.hpp"
#include "worker_thread/edge/problems/edge_failure_lines.hpp"
#include "worker_thread/log_target.hpp"

namespace kestrune_gui::worker_thread {

namespace {

// A supernode not reached yet may still answer; an edge that ended by itself
// says less than a line that tells why; a failure told by a line says most.
int weight(const EdgeProblem& problem) {
    if (problem.supernode_not_reached()) return 1;
    if (problem.kind == EdgeProblem::Kind::EndedByItself) return 2;
    return 3;
}

// What an accepted registration shows to be over: the supernode answers, and
// takes the edge (n2n 3.1.1 refuses, then keeps registering, and does not end).
bool over_once_registered(const EdgeProblem& problem) {
    return problem.supernode_not_reached() || problem.kind == EdgeProblem::Kind::AddressInUse ||
           problem.kind == EdgeProblem::Kind::CredentialsRefused;
}

std::string seconds_text(std::chrono::steady_clock::duration d) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", std::chrono::duration<double>(d).count());
    return text;
}

}  // namespace

void log_problem(const EdgeProblem& problem) { KESTRUNE_LOG_INFO(log_target, "n2n problem: ", problem.text); }

ProblemWatch::ProblemWatch(EdgeLocation where) : where_(std::move(where)) {}

std::optional<ToMain::N2NProblem> ProblemWatch::raise(EdgeProblem problem) {
    if (shown_ && (shown_->kind == problem.kind || weight(*shown_) >= weight(problem))) return std::nullopt;
    if (logged_.insert(problem.kind).second) log_problem(problem);
    shown_ = std::move(problem);
    return ToMain::N2NProblem{shown_};
}

SupernodeWait ProblemWatch::supernode() const {
    if (shown_ && shown_->supernode_not_reached()) return SupernodeWait::NotReached;
    return awaiting_answer_ ? SupernodeWait::Asked : SupernodeWait::None;
}

std::optional<ToMain::N2NProblem> ProblemWatch::saw_line(const EdgeLine& edge_line) {
    using Meaning = EdgeLineSign::Meaning;
    const std::string_view line = edge_line.text;
    const auto& sign = edge_line.sign;
    std::optional<ToMain::N2NProblem> report;
    const bool error = sign ? sign->meaning == Meaning::Failure : is_error_line(line);
    const auto note_error = [&] {
        if (error && !in_error_run_) last_error_ = edge_message(line);
        in_error_run_ = error;
    };
    if (!sign) {
        // Its address comes with the supernode's answer.
        if (edge_line.address) awaiting_answer_ = false;
        note_error();
        return report;
    }
    switch (sign->meaning) {
        case Meaning::Failure:
            // Named with the run it ends, or with the last run before it.
            if (sign->problem == EdgeProblem::Kind::NotN2N3)
                report = raise(line_problem(sign->problem, where_, n2n_banner_version(line).value_or("")));
            else
                report = raise(line_problem(sign->problem, where_, last_error_));
            break;
        case Meaning::Harmless: break;
        case Meaning::AskedSupernode:
            awaiting_answer_ = true;
            // The edge asks again once its last request went unanswered.
            if (++unanswered_requests_ >= 2)
                report = raise(line_problem(EdgeProblem::Kind::SupernodeNotAnswering, where_, {}));
            break;
        case Meaning::SupernodeAnswered:
            unanswered_requests_ = 0;
            awaiting_answer_ = false;
            if (shown_ && over_once_registered(*shown_)) {
                shown_.reset();
                report = ToMain::N2NProblem{std::nullopt};
            }
            break;
    }
    note_error();
    return report;
}

std::optional<ToMain::N2NProblem> ProblemWatch::ended() {
    const auto ran = seconds_text(std::chrono::steady_clock::now() - launched_);
    if (stop_requested_) {
        KESTRUNE_LOG_INFO(log_target, "n2n was stopped after ", ran);
        return worded_for_the_end();
    }
    KESTRUNE_LOG_INFO(log_target, "n2n ended by itself after ", ran);
    if (auto report = raise(ended_by_itself(last_error_))) return report;
    return worded_for_the_end();
}

std::optional<ToMain::N2NProblem> ProblemWatch::worded_for_the_end() {
    // Logged once already, in its words for the running edge.
    auto after = shown_ ? after_the_end(*shown_) : std::nullopt;
    if (!after || *after == *shown_) return std::nullopt;
    shown_ = std::move(after);
    return ToMain::N2NProblem{shown_};
}

}  // namespace kestrune_gui::worker_thread
