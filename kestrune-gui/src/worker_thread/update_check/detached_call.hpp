#pragma once
// Runs a blocking function (a host-name look-up, a WinHTTP request) on a
// detached thread of its own, so that nothing can make the io_context's
// teardown wait for it.
//
// The awaiting coroutine sleeps on a timer of its io_context and so stays
// owned by it: tearing the io_context down destroys the coroutine as usual.
// The thread posts its result back only while the io_context has not begun
// its teardown; afterwards the result is dropped on the thread.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/execution/context.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/execution_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/query.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

namespace kestrune_gui::worker_thread {

// One per io_context. Its shutdown runs at the start of the io_context's
// teardown, before any queued handler is destroyed; from then on no detached
// thread posts to that io_context.
class DetachedCallGate : public boost::asio::execution_context::service {
public:
    using key_type = DetachedCallGate;
    static boost::asio::execution_context::id id;

    struct State {
        std::mutex mutex;
        bool open = true;
    };

    explicit DetachedCallGate(boost::asio::execution_context& context);
    std::shared_ptr<State> state() const { return state_; }

private:
    void shutdown() override;

    std::shared_ptr<State> state_;
};

// Calls `function` on a new detached thread and returns what it returned.
// The result must be plain data: it may be destroyed on that thread.
// Throws std::system_error when no thread can be started.
template <typename Function>
boost::asio::awaitable<std::invoke_result_t<Function>> detached_call(Function function) {
    using Result = std::invoke_result_t<Function>;
    struct Waiting {
        explicit Waiting(const boost::asio::any_io_executor& executor)
            : timer(executor, boost::asio::steady_timer::time_point::max()) {}
        boost::asio::steady_timer timer;
        std::optional<Result> result;
    };

    const boost::asio::any_io_executor own_executor = co_await boost::asio::this_coro::executor;
    // The thread's copy must not keep the io_context's work count up.
    const boost::asio::any_io_executor executor =
        boost::asio::prefer(own_executor, boost::asio::execution::outstanding_work.untracked);
    auto waiting = std::make_shared<Waiting>(own_executor);
    auto& context = boost::asio::query(executor, boost::asio::execution::context);
    auto gate = boost::asio::use_service<DetachedCallGate>(context).state();

    std::thread([gate = std::move(gate), executor, weak = std::weak_ptr<Waiting>(waiting),
                 function = std::move(function)]() mutable {
        Result result = function();
        std::lock_guard lock(gate->mutex);
        if (!gate->open) return;
        boost::asio::post(executor, [weak = std::move(weak), result = std::move(result)]() mutable {
            if (auto w = weak.lock()) {
                w->result.emplace(std::move(result));
                w->timer.cancel();
            }
        });
    }).detach();

    while (!waiting->result) {
        boost::system::error_code woken;
        co_await waiting->timer.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, woken));
    }
    co_return std::move(*waiting->result);
}

}  // namespace kestrune_gui::worker_thread
