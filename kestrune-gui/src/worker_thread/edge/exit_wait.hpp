#pragma once
// The exit-wait task: owns the edge process until the edge has exited. When
// cancelled, or when the edge outlives its keeper, it has the edge asked to
// end, then ended by force, with what the edge started, and waits, within the
// bounds of ending_bounds.hpp and without blocking the worker, until it is
// gone. Stop and the worker's end alike run it to its end. Its handle
// and the output pump share its state, so either may outlive the other and
// both may go with the io_context in any order.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <memory>

#include "worker_thread/edge/process/edge_process.hpp"

namespace kestrune_gui::worker_thread {

namespace detail {
struct ExitWaitState;
}

// The output pump's view of the task: whether, and when, it has finished.
class ExitWaitEnd {
public:
    explicit ExitWaitEnd(std::shared_ptr<detail::ExitWaitState> state);
    // Completes once the task has finished (at once if it has).
    boost::asio::awaitable<void> wait() const;
    // The worker ends with this edge: what the pump would still tell goes
    // unsaid, as when the io_context goes first.
    bool unheard() const;

private:
    std::shared_ptr<detail::ExitWaitState> state_;
};

// The supervisor's handle on the task.
class ExitWaitHandle {
public:
    explicit ExitWaitHandle(std::shared_ptr<detail::ExitWaitState> state);
    // The edge has exited, or was killed after a cancel.
    bool finished() const;
    // Has the task end the edge (asked, then forced) and finish, from the
    // next time the io_context runs it. No effect once the task has finished.
    void cancel();
    // As cancel(), for the worker's end: the output pump goes quiet.
    void end_unheard();
    ExitWaitEnd end() const;

private:
    std::shared_ptr<detail::ExitWaitState> state_;
};

// Starts the task on `executor`, moving the process into it.
ExitWaitHandle start_exit_wait(const boost::asio::any_io_executor& executor, EdgeProcess process);

}  // namespace kestrune_gui::worker_thread
