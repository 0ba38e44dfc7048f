/*
 * Runs the worker's command coroutine: each command is logged, then handed by its variant to the
 * supervisor or to an update check of its own. The loop holds no state between commands; what
 * lasts lives in the supervisor.
 */
#include "worker_thread/command_loop.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>

#include "log/logger.hpp"
#include "worker_thread/log_target.hpp"
#include "worker_thread/update_check/update_check.hpp"

namespace kestrune_gui::worker_thread {

boost::asio::awaitable<void> command_loop(ToWorkerReceiver& commands, const ToMainSender& reports,
                                          Supervisor& supervisor) {
    const auto executor = co_await boost::asio::this_coro::executor;
    for (;;) {
        auto received = co_await commands.recv();
        // Lagged carries no command, and std::get below would throw on it; the loop goes on with
        // the next receive.
        if (std::holds_alternative<channel::Lagged>(received)) continue;
        if (std::holds_alternative<channel::Closed>(received)) {
            KESTRUNE_LOG_ERROR(log_target, "worker thread lost connection to main thread");
            co_return;
        }
        auto& command = std::get<ToWorker>(received);
        // "recieved" as it stands: the logs' readers match this text.
        KESTRUNE_LOG_DEBUG(log_target, "worker thread recieved ", debug_text(command), " signal");
        if (auto* start = std::get_if<ToWorker::StartN2N>(&command.value)) {
            // Moves the settings out of the command, so the debug text above has to be made first.
            supervisor.start_n2n(std::move(start->settings));
        } else if (std::holds_alternative<ToWorker::StopN2N>(command.value)) {
            supervisor.stop_n2n();
        } else if (std::holds_alternative<ToWorker::FetchUpdateInfo>(command.value)) {
            // Spawned apart, so that the loop can take the next command, a stop included, while
            // the check is still running.
            boost::asio::co_spawn(executor, update_check(reports), boost::asio::detached);
        } else {
            // Whatever is none of the three variants above ends the loop: a new command needs its
            // own branch before this one.
            supervisor.stop_n2n();
            co_return;
        }
    }
}

}  // namespace kestrune_gui::worker_thread
