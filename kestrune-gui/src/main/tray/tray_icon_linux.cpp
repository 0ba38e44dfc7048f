/*
 * Runs the tray icon's bus connection on a second thread and passes work between it and the GUI
 * thread through fields guarded by one mutex. show() and notify() store what they are given and
 * ring the bell; serve() takes it under the lock and acts on it after unlocking. Commands go the
 * other way, from the bus through command() to take_commands(). The destructor sets ending, rings
 * and joins, so the thread does not outlive the Impl it uses.
 */
#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "log/logger.hpp"
#include "main/log_target.hpp"
#include "main/tray/status_notifier_sdbus.hpp"
#include "main/tray/tray_icon.hpp"
#include "platform/fd.hpp"

namespace kestrune_gui {

// The session bus is served by a thread of its own, asleep in poll() on the
// bus and on an eventfd: the GUI thread hands it new views and notices and
// wakes it there; a menu click or Activate is handed back and wakes the GUI
// thread through `wake`. At rest neither thread runs.
struct TrayIcon::Impl {
    explicit Impl(std::function<void()> w) : wake(std::move(w)), bell(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

    std::function<void()> wake;
    platform::Fd bell;
    std::atomic<bool> registered{false};

    std::mutex mutex;
    // Guarded by mutex.
    std::optional<TrayView> view;
    std::vector<TrayNotice> notices;
    std::vector<TrayCommand> commands;
    bool ending = false;

    std::thread thread;

    // The eventfd counts, so a ring that comes before the thread sleeps still ends its next poll,
    // and several rings can make one wake.
    void ring() {
        const std::uint64_t one = 1;
        (void)!::write(bell.get(), &one, sizeof(one));
    }

    void command(TrayCommand c) {
        {
            std::lock_guard lock(mutex);
            commands.push_back(c);
        }
        // After the unlock, so that the woken GUI thread need not wait for the mutex in
        // take_commands().
        if (wake) wake();
    }

    // Waits for the first view, which the icon shows from its start.
    std::optional<TrayView> first_view() {
        for (;;) {
            {
                std::lock_guard lock(mutex);
                if (ending) return std::nullopt;
                if (view) return view;
            }
            pollfd p{.fd = bell.get(), .events = POLLIN, .revents = 0};
            (void)::poll(&p, 1, -1);
            std::uint64_t n = 0;
            (void)!::read(bell.get(), &n, sizeof(n));
        }
    }

    void serve() {
        auto first = first_view();
        if (!first) return;
        auto opened = StatusNotifier::open(*first, [this](TrayCommand c) { command(c); });
        if (auto* reason = std::get_if<std::string>(&opened)) {
            KESTRUNE_LOG_DEBUG(log_target, "tray icon: " + *reason);
            return;
        }
        auto& item = *std::get<std::unique_ptr<StatusNotifier>>(opened);
        registered.store(true);
        std::optional<TrayView> shown = first;
        for (;;) {
            std::optional<TrayView> next;
            std::vector<TrayNotice> to_tell;
            {
                std::lock_guard lock(mutex);
                if (ending) return;
                next = view;
                to_tell = std::exchange(notices, {});
            }
            // view stays set after it is taken, so only one that differs from the last shown goes
            // out; views replaced in between are skipped.
            if (next && next != shown) {
                item.show(*next);
                shown = next;
            }
            for (const auto& n : to_tell) item.notify(n);
            // Called without the mutex held: a click handled in here runs command(), which locks
            // it. It also sends what show() and notify() queued, so it comes before the poll.
            if (!item.process()) {
                registered.store(false);
                KESTRUNE_LOG_DEBUG(log_target, "tray icon: the session bus has gone");
                return;
            }
            std::array<pollfd, 2> fds{pollfd{.fd = item.fd(), .events = item.events(), .revents = 0},
                                      pollfd{.fd = bell.get(), .events = POLLIN, .revents = 0}};
            (void)::poll(fds.data(), fds.size(), poll_timeout_ms(item.timeout_usec()));
            // Sets the counter back to 0, or poll would keep returning at once; the descriptor is
            // nonblocking, as the wake may have come from the bus.
            std::uint64_t n = 0;
            (void)!::read(bell.get(), &n, sizeof(n));
        }
    }

    static int poll_timeout_ms(unsigned long long due_usec) {
        if (due_usec == UINT64_MAX) return -1;
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const auto now_usec = static_cast<unsigned long long>(now.tv_sec) * 1000000ULL + now.tv_nsec / 1000;
        if (due_usec <= now_usec) return 0;
        // Rounds up: 1 microsecond left gives (1 + 999) / 1000 = 1 ms, where 0 would make the loop
        // spin until the time is reached.
        const auto ms = (due_usec - now_usec + 999) / 1000;
        return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
    }
};

TrayIcon::TrayIcon(std::function<void()> wake) : impl_(std::make_unique<Impl>(std::move(wake))) {
    if (!impl_->bell) return;
    try {
        impl_->thread = std::thread([impl = impl_.get()] { impl->serve(); });
    } catch (const std::system_error&) {
        // No icon, as where there is no notification area.
    }
}

TrayIcon::~TrayIcon() {
    if (!impl_->thread.joinable()) return;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->ending = true;
    }
    impl_->ring();
    impl_->thread.join();
}

bool TrayIcon::shown() const { return impl_->registered.load(); }

void TrayIcon::show(const TrayView& view) {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->view = view;
    }
    impl_->ring();
}

void TrayIcon::notify(const TrayNotice& notice) {
    {
        std::lock_guard lock(impl_->mutex);
        // Notices are dropped while the icon is not registered, since no thread may be there to
        // take them.
        if (!impl_->registered.load()) return;
        impl_->notices.push_back(notice);
    }
    impl_->ring();
}

std::vector<TrayCommand> TrayIcon::take_commands() {
    std::lock_guard lock(impl_->mutex);
    return std::exchange(impl_->commands, {});
}

}  // namespace kestrune_gui
