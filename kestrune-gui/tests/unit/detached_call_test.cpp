/*
 * Runs blocking calls through detached_call from a coroutine on a single io_context. One test lets
 * the context run until the result has come back; the other destroys the context while the call
 * still blocks, then releases the call and waits for its result to be destroyed. The second test's
 * threads meet only in a shared Hang, which therefore has to outlive the context.
 */
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "worker_thread/update_check/detached_call.hpp"

namespace wt = kestrune_gui::worker_thread;
using namespace std::chrono_literals;

namespace {

TEST(DetachedCall, GivesTheResult) {
    struct Task {
        // The argument is copied into the coroutine's frame, so the target of the result lives as
        // long as the coroutine does.
        static boost::asio::awaitable<void> run(std::shared_ptr<int> out) {
            auto call = [] { return 42; };
            *out = co_await wt::detached_call(std::move(call));
        }
    };
    auto out = std::make_shared<int>(0);
    boost::asio::io_context io(1);
    boost::asio::co_spawn(io, Task::run(out), boost::asio::detached);
    io.run();
    EXPECT_EQ(*out, 42);
}

// A blocking call that hangs (like a name look-up nothing interrupts) holds up
// neither the teardown nor anything after it; its late result is dropped on
// its own thread.
TEST(DetachedCall, TeardownDoesNotWaitForAHangingCall) {
    // The mutex guards both flags, which are set and awaited on different threads.
    struct Hang {
        std::mutex mutex;
        std::condition_variable changed;
        bool released = false;
        bool result_dropped = false;
        // The flag is chosen by a pointer to member, so released and result_dropped share one way
        // of setting and waiting.
        void set(bool Hang::*flag) {
            {
                std::lock_guard lock(mutex);
                this->*flag = true;
            }
            changed.notify_all();
        }
        bool wait(bool Hang::*flag) {
            std::unique_lock lock(mutex);
            // The predicate is checked before sleeping too, so a flag set earlier is not missed.
            // After 10 seconds without it the result is false.
            return changed.wait_for(lock, 10s, [&] { return this->*flag; });
        }
    };
    // Signals when the last copy of the result goes.
    struct LateResult {
        std::shared_ptr<Hang> hang;
        explicit LateResult(std::shared_ptr<Hang> h) : hang(std::move(h)) {}
        // Moving empties the source's pointer, so a moved-from LateResult signals nothing when it
        // goes; only the one still holding hang does.
        LateResult(LateResult&& other) noexcept = default;
        ~LateResult() {
            if (hang) hang->set(&Hang::result_dropped);
        }
    };
    struct Task {
        static boost::asio::awaitable<void> run(std::shared_ptr<Hang> hang, std::shared_ptr<bool> resumed) {
            auto call = [hang] {
                hang->wait(&Hang::released);
                return LateResult(hang);
            };
            (void)co_await wt::detached_call(std::move(call));
            *resumed = true;
        }
    };

    auto hang = std::make_shared<Hang>();
    auto resumed = std::make_shared<bool>(false);
    auto io = std::make_unique<boost::asio::io_context>(1);
    boost::asio::co_spawn(*io, Task::run(hang, resumed), boost::asio::detached);
    // Gives the coroutine time to start its call. The call cannot finish here, as released is
    // still false.
    io->run_for(50ms);

    const auto start = std::chrono::steady_clock::now();
    io.reset();
    // Not held until the call returns (it never does before the release).
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_FALSE(*resumed);

    // Released only once the context is gone, so the result arrives when no coroutine is left to
    // take it.
    hang->set(&Hang::released);
    EXPECT_TRUE(hang->wait(&Hang::result_dropped));
    EXPECT_FALSE(*resumed);
}

}  // namespace
