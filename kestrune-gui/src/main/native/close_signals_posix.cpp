#include <signal.h>

#include <atomic>

#include "main/native/close_signals.hpp"

namespace kestrune_gui {

namespace {

// Set by the handler, read by the frame loop: a signal handler can reach
// nothing else. Lock-free, so that setting it is async-signal-safe.
std::atomic<bool> close_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void on_close_signal(int) { close_requested.store(true, std::memory_order_relaxed); }

}  // namespace

void catch_close_signals() {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = on_close_signal;
        ::sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(signal, &action, nullptr);
    }
}

bool close_signal_received() { return close_requested.load(std::memory_order_relaxed); }

}  // namespace kestrune_gui
