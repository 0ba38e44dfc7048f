#pragma once
// A bounded broadcast channel with one receiver, shared by two threads.
//
// - send never waits; it fails (handing the message back) only when the
//   receiver is gone.
// - the channel holds the `capacity` newest messages; a send that finds it full
//   overwrites the oldest, and the receiver's next receive reports how many it lost.
//   The receive after a lag report gives a message if one is held, however
//   many were lost meanwhile, so that a receiver that takes one at a time
//   moves on under a flood.
// - a message type may mark messages that must arrive: a member
//   `bool may_be_overwritten() const` that gives false for them. A full channel
//   then overwrites the oldest of the others (the new one, if it holds no
//   other), and holds more than `capacity` for as long as it must.
// - a message type may mark messages of which only the newest counts: a member
//   `bool only_latest_counts() const` that gives true for them. Sending one
//   removes those still held (not reported as lost: the new one stands for
//   them), so the channel holds at most one of them.
// - a message type may mark messages that need not wake the receiver's hook:
//   a member `bool wakes_receiver() const` that gives false for them. A
//   receiver that polls on its own rhythm then takes them at its next look.
// - when the last sender is gone the receiver gets every held message, then Closed.
//
// The receiver can be polled (try_recv, for the window's frame loop) or awaited
// from a coroutine on an Asio io_context (recv, for the worker's command loop).
// A waiting coroutine sleeps on a timer of its own io_context; a sender wakes it
// by posting a cancel of that timer, so no thread ever polls.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <chrono>
#include <concepts>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace kestrune_gui::channel {

// The receiver fell behind: this many messages were overwritten unread.
struct Lagged {
    std::uint64_t lost;
    bool operator==(const Lagged&) const = default;
};
// No message is waiting (try_recv only).
struct Empty {
    bool operator==(const Empty&) const = default;
};
// Every sender is gone and every held message has been received.
struct Closed {
    bool operator==(const Closed&) const = default;
};

template <typename T>
using RecvResult = std::variant<T, Lagged, Closed>;
template <typename T>
using TryRecvResult = std::variant<T, Empty, Lagged, Closed>;

// A failed send hands the message back.
template <typename T>
struct SendError {
    T message;
};

namespace detail {

template <typename T>
bool may_be_overwritten(const T& message) {
    if constexpr (requires {
                      { message.may_be_overwritten() } -> std::convertible_to<bool>;
                  })
        return message.may_be_overwritten();
    else
        return true;
}

template <typename T>
bool wakes_receiver(const T& message) {
    if constexpr (requires {
                      { message.wakes_receiver() } -> std::convertible_to<bool>;
                  })
        return message.wakes_receiver();
    else
        return true;
}

template <typename T>
bool only_latest_counts(const T& message) {
    if constexpr (requires {
                      { message.only_latest_counts() } -> std::convertible_to<bool>;
                  })
        return message.only_latest_counts();
    else
        return false;
}

// Removes the messages of which only the newest counts from `held` when
// `newer` is one of them.
template <typename T>
void drop_replaced(std::deque<T>& held, const T& newer) {
    if (!only_latest_counts(newer)) return;
    std::erase_if(held, [](const T& m) { return only_latest_counts(m); });
}

// Of the batch's messages of which only the newest counts, the newest stays,
// and replaces those held.
template <typename T>
void keep_newest_latest(std::deque<T>& held, std::vector<T>& batch) {
    const auto newest = std::find_if(batch.rbegin(), batch.rend(), [](const T& m) { return only_latest_counts(m); });
    if (newest == batch.rend()) return;
    drop_replaced(held, *newest);
    const auto keep = std::prev(newest.base());
    auto kept = batch.begin();
    for (auto it = batch.begin(); it != batch.end(); ++it) {
        if (it != keep && only_latest_counts(*it)) continue;
        if (kept != it) *kept = std::move(*it);
        ++kept;
    }
    batch.erase(kept, batch.end());
}

// How many messages sending the batch one by one would overwrite: each send
// past the capacity overwrites the oldest message that may be overwritten.
template <typename T>
std::size_t overwrites(const std::deque<T>& held, const std::vector<T>& batch, std::size_t capacity) {
    const auto may = [](const T& m) { return may_be_overwritten(m); };
    std::size_t size = held.size();
    auto overwritable = static_cast<std::size_t>(std::count_if(held.begin(), held.end(), may));
    std::size_t drops = 0;
    for (const T& m : batch) {
        ++size;
        if (may(m)) ++overwritable;
        if (size > capacity && overwritable > 0) {
            --size;
            --overwritable;
            ++drops;
        }
    }
    return drops;
}

// Appends the batch to the held messages, leaving out the `drops` oldest that
// may be overwritten, the held ones first. Empties the batch.
template <typename T>
void append_dropping_oldest(std::deque<T>& held, std::vector<T>& batch, std::size_t drops) {
    const auto may = [](const T& m) { return may_be_overwritten(m); };
    if (drops > 0) {
        auto kept = held.begin();
        for (auto it = held.begin(); it != held.end(); ++it) {
            if (drops > 0 && may(*it)) {
                --drops;
                continue;
            }
            if (kept != it) *kept = std::move(*it);
            ++kept;
        }
        held.erase(kept, held.end());
    }
    for (T& m : batch) {
        if (drops > 0 && may(m)) {
            --drops;
            continue;
        }
        held.push_back(std::move(m));
    }
    batch.clear();
}

template <typename T>
struct Shared {
    explicit Shared(std::size_t cap) : capacity(cap) {}

    // A coroutine waiting in recv: the sender posts a wake-up to its executor.
    struct Waiter {
        boost::asio::any_io_executor executor;
        std::weak_ptr<boost::asio::steady_timer> timer;
        std::uint64_t id;
    };

    const std::size_t capacity;
    std::mutex mutex;
    std::condition_variable closed_cv;
    std::deque<T> held;
    std::uint64_t lost = 0;
    // The last result was a lag report: the next one is a message, if one is held.
    bool message_owed = false;
    std::size_t senders = 1;
    bool receiver_alive = true;
    std::optional<Waiter> waiter;
    std::uint64_t next_waiter_id = 1;
    // Called by a send of a message that wakes when no such message, nor a
    // lag report, is waiting (Receiver::set_wake_hook).
    std::function<void()> wake_hook;

    // Called with the mutex held.
    void wake_locked() {
        if (!waiter) return;
        boost::asio::post(waiter->executor, [timer = waiter->timer] {
            if (auto t = timer.lock()) t->cancel();
        });
        waiter.reset();
    }

    bool waiting_locked() const { return lost > 0 || !held.empty(); }
    // Whether the receiver's hook has been called for what is held: a lag
    // report or a message that wakes waits. The scan ends at the first such
    // message.
    bool hook_woken_locked() const {
        return lost > 0 || std::any_of(held.begin(), held.end(), [](const T& m) { return wakes_receiver(m); });
    }
    bool has_result_locked() const { return waiting_locked() || senders == 0; }

    // Called with the mutex held and has_result_locked() true.
    RecvResult<T> take_locked() {
        if (lost > 0 && (!message_owed || held.empty())) {
            message_owed = true;
            return Lagged{std::exchange(lost, 0)};
        }
        message_owed = false;
        if (!held.empty()) {
            T m = std::move(held.front());
            held.pop_front();
            return m;
        }
        return Closed{};
    }

    // Called with the mutex held once `held` has grown past the capacity:
    // drops the oldest message that may be overwritten, if one is held.
    void overflow_locked() {
        const auto oldest = std::find_if(held.begin(), held.end(), [](const T& m) { return may_be_overwritten(m); });
        if (oldest == held.end()) return;
        held.erase(oldest);
        ++lost;
    }

    // Called with the mutex held, after a send: `hook_due` when the send
    // held a message that wakes and the hook had not been woken before it.
    void wake_after_send_locked(bool hook_due) {
        wake_locked();
        if (hook_due && wake_hook) wake_hook();
    }
};

}  // namespace detail

template <typename T>
class Sender;
template <typename T>
class Receiver;
template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::size_t capacity);

template <typename T>
class Sender {
public:
    Sender(const Sender& other) : shared_(other.shared_) {
        if (shared_) {
            std::lock_guard lock(shared_->mutex);
            ++shared_->senders;
        }
    }
    Sender(Sender&& other) noexcept = default;
    Sender& operator=(Sender other) noexcept {
        std::swap(shared_, other.shared_);
        return *this;
    }
    ~Sender() { release(); }

    // Never waits. On success returns the number of receivers reached (1).
    std::variant<std::size_t, SendError<T>> send(T message) const {
        if (!shared_) return SendError<T>{std::move(message)};
        std::lock_guard lock(shared_->mutex);
        if (!shared_->receiver_alive) return SendError<T>{std::move(message)};
        const bool hook_due = detail::wakes_receiver(message) && !shared_->hook_woken_locked();
        detail::drop_replaced(shared_->held, message);
        shared_->held.push_back(std::move(message));
        if (shared_->held.size() > shared_->capacity) shared_->overflow_locked();
        shared_->wake_after_send_locked(hook_due);
        return std::size_t{1};
    }

    // The same as sending each message in order, under one lock: a flood of
    // edge output then costs one lock per read instead of one per line.
    // Messages that the sends one by one would overwrite are counted as lost
    // without being stored. Empties `messages`; returns false, leaving them,
    // when the receiver is gone.
    bool send_all(std::vector<T>& messages) const {
        if (!shared_) return false;
        std::lock_guard lock(shared_->mutex);
        if (!shared_->receiver_alive) return false;
        if (messages.empty()) return true;
        auto& held = shared_->held;
        const bool hook_due =
            std::any_of(messages.begin(), messages.end(), [](const T& m) { return detail::wakes_receiver(m); }) &&
            !shared_->hook_woken_locked();
        detail::keep_newest_latest(held, messages);
        const std::size_t drops = detail::overwrites(held, messages, shared_->capacity);
        detail::append_dropping_oldest(held, messages, drops);
        shared_->lost += drops;
        shared_->wake_after_send_locked(hook_due);
        return true;
    }

private:
    template <typename U>
    friend std::pair<Sender<U>, Receiver<U>> make_channel(std::size_t);
    explicit Sender(std::shared_ptr<detail::Shared<T>> s) : shared_(std::move(s)) {}

    void release() noexcept {
        if (!shared_) return;
        {
            std::lock_guard lock(shared_->mutex);
            if (--shared_->senders == 0) {
                shared_->wake_locked();
                shared_->closed_cv.notify_all();
            }
        }
        shared_.reset();
    }

    std::shared_ptr<detail::Shared<T>> shared_;
};

template <typename T>
class Receiver {
public:
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            release();
            shared_ = std::move(other.shared_);
        }
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { release(); }

    TryRecvResult<T> try_recv() {
        std::lock_guard lock(shared_->mutex);
        if (!shared_->has_result_locked()) return Empty{};
        return std::visit([](auto&& r) -> TryRecvResult<T> { return std::forward<decltype(r)>(r); },
                          shared_->take_locked());
    }

    // Whether a message or a lag report waits to be received.
    bool waiting() {
        std::lock_guard lock(shared_->mutex);
        return shared_->waiting_locked();
    }

    // `wake` is called by each send of a message that wakes the receiver
    // when no such message (nor a lag report) is waiting, on the sender's
    // thread, with the channel locked: it must be quick and must not use the
    // channel. An empty function removes it; once this returns, the previous
    // hook is never called again.
    void set_wake_hook(std::function<void()> wake) {  // NOLINT(performance-unnecessary-value-param): moved below
        std::function<void()> previous;
        std::lock_guard lock(shared_->mutex);
        previous.swap(shared_->wake_hook);
        shared_->wake_hook = std::move(wake);
    }

    // Waits, without blocking the thread, for a message, a lag report or Closed.
    // Must be awaited on the io_context thread; one waiter at a time.
    boost::asio::awaitable<RecvResult<T>> recv() {
        auto executor = co_await boost::asio::this_coro::executor;
        auto timer =
            std::make_shared<boost::asio::steady_timer>(executor, boost::asio::steady_timer::time_point::max());
        for (;;) {
            std::uint64_t id = 0;
            {
                std::lock_guard lock(shared_->mutex);
                if (shared_->has_result_locked()) co_return shared_->take_locked();
                id = shared_->next_waiter_id++;
                shared_->waiter = typename detail::Shared<T>::Waiter{executor, timer, id};
            }
            // Unregisters the waiter whether the wait completes or the coroutine
            // frame is destroyed with its io_context.
            struct Unregister {
                std::shared_ptr<detail::Shared<T>> shared;
                std::uint64_t id;
                ~Unregister() {
                    std::lock_guard lock(shared->mutex);
                    if (shared->waiter && shared->waiter->id == id) shared->waiter.reset();
                }
            } unregister{shared_, id};
            boost::system::error_code ignored;
            timer->expires_at(boost::asio::steady_timer::time_point::max());
            co_await timer->async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ignored));
        }
    }

    // Stops any pending recv from being woken. Call on the io_context thread
    // before the io_context is destroyed, so that no sender posts to it afterwards.
    void detach_waiter() {
        std::lock_guard lock(shared_->mutex);
        shared_->waiter.reset();
    }

    // Blocks until every sender is gone or the time is up; true when closed.
    // Held messages are left in place.
    bool wait_closed_for(std::chrono::milliseconds timeout) {
        std::unique_lock lock(shared_->mutex);
        return shared_->closed_cv.wait_for(lock, timeout, [&] { return shared_->senders == 0; });
    }

private:
    template <typename U>
    friend std::pair<Sender<U>, Receiver<U>> make_channel(std::size_t);
    explicit Receiver(std::shared_ptr<detail::Shared<T>> s) : shared_(std::move(s)) {}

    void release() noexcept {
        if (!shared_) return;
        std::deque<T> dropped;
        std::function<void()> hook;
        {
            std::lock_guard lock(shared_->mutex);
            shared_->receiver_alive = false;
            shared_->waiter.reset();
            dropped.swap(shared_->held);
            hook.swap(shared_->wake_hook);
        }
        shared_.reset();
    }

    std::shared_ptr<detail::Shared<T>> shared_;
};

// Creates a channel holding at most `capacity` unread messages.
template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::size_t capacity) {
    auto shared = std::make_shared<detail::Shared<T>>(capacity);
    return {Sender<T>(shared), Receiver<T>(shared)};
}

}  // namespace kestrune_gui::channel
