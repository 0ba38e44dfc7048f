#include "worker_thread/edge/exit_wait.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>

#include "worker_thread/edge/ending_bounds.hpp"

namespace kestrune_gui::worker_thread {

namespace detail {
struct ExitWaitState {
    explicit ExitWaitState(const boost::asio::any_io_executor& executor)
        : finished_signal(executor, boost::asio::steady_timer::time_point::max()) {}
    // The task's process while the task waits for it.
    EdgeProcess* waiting = nullptr;
    bool cancel_requested = false;
    bool finished = false;
    // The worker ends: nobody hears of the edge's end any more.
    bool unheard = false;
    // Never expires; cancelled when the task finishes, to wake the output pump.
    boost::asio::steady_timer finished_signal;
};
}  // namespace detail

namespace {

// Waits for the edge's end for at most `bound`; true when it is gone.
boost::asio::awaitable<bool> exited_within(EdgeProcess& process, std::chrono::steady_clock::duration bound) {
    boost::asio::steady_timer deadline(co_await boost::asio::this_coro::executor, bound);
    bool expired = false;
    deadline.async_wait([&process, &expired](boost::system::error_code ec) {
        if (ec) return;
        expired = true;
        process.cancel_wait();
    });
    while (!process.exited() && !expired) {
        const auto ec = co_await process.wait_exit();
        if (ec && ec != boost::asio::error::operation_aborted) break;
    }
    deadline.cancel();
    co_return process.exited();
}

boost::asio::awaitable<void> exit_wait(EdgeProcess process, std::shared_ptr<detail::ExitWaitState> state) {
    if (!state->cancel_requested) {
        struct Waiting {
            detail::ExitWaitState& state;
            ~Waiting() { state.waiting = nullptr; }
        } waiting{*state};
        state->waiting = &process;
        // The exit status and a failed wait alike are of no interest.
        (void)co_await process.wait_exit();
    }
    // Cancelled, or the edge outlived its keeper, or the wait failed:
    // the edge is asked to end, then ended by force, and the task waits for
    // that without blocking the worker. Until then the edge counts as held.
    if (!process.exited()) {
        process.ask_to_end();
        if (!co_await exited_within(process, edge_end_wait)) {
            process.force_end();
            (void)co_await exited_within(process, killed_edge_wait);
        }
    }
    { EdgeProcess gone = std::move(process); }
    state->finished = true;
    state->finished_signal.cancel();
}

}  // namespace

ExitWaitEnd::ExitWaitEnd(std::shared_ptr<detail::ExitWaitState> state) : state_(std::move(state)) {}

bool ExitWaitEnd::unheard() const { return state_->unheard; }

boost::asio::awaitable<void> ExitWaitEnd::wait() const {
    const auto state = state_;
    while (!state->finished) {
        boost::system::error_code ignored;
        co_await state->finished_signal.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ignored));
    }
}

ExitWaitHandle::ExitWaitHandle(std::shared_ptr<detail::ExitWaitState> state) : state_(std::move(state)) {}

bool ExitWaitHandle::finished() const { return state_->finished; }

void ExitWaitHandle::cancel() {
    if (state_->finished) return;
    state_->cancel_requested = true;
    if (state_->waiting) state_->waiting->cancel_wait();
}

void ExitWaitHandle::end_unheard() {
    state_->unheard = true;
    cancel();
}

ExitWaitEnd ExitWaitHandle::end() const { return ExitWaitEnd(state_); }

ExitWaitHandle start_exit_wait(const boost::asio::any_io_executor& executor, EdgeProcess process) {
    auto state = std::make_shared<detail::ExitWaitState>(executor);
    boost::asio::co_spawn(executor, exit_wait(std::move(process), state), boost::asio::detached);
    return ExitWaitHandle(std::move(state));
}

}  // namespace kestrune_gui::worker_thread
