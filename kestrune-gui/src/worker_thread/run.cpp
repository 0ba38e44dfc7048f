#include "worker_thread/run.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <exception>
#include <memory>
#include <system_error>

#include "log/logger.hpp"
#include "worker_thread/command_loop.hpp"
#include "worker_thread/log_target.hpp"
#include "worker_thread/edge/supervisor.hpp"

namespace kestrune_gui::worker_thread {

namespace {
// Every edge's end runs to its end, within its bounds, before the io_context goes.
boost::asio::awaitable<void> serve(ToWorkerReceiver& commands, const ToMainSender& reports, Supervisor& supervisor) {
    co_await command_loop(commands, reports, supervisor);
    co_await supervisor.end_every_edge();
}
}  // namespace

void run(ToWorkerReceiver commands, ToMainSender reports) {
    KESTRUNE_LOG_INFO(log_target, "worker thread started");
    {
        std::unique_ptr<boost::asio::io_context> io;
        try {
            io = std::make_unique<boost::asio::io_context>(1);
        } catch (const std::exception& e) {
            KESTRUNE_LOG_ERROR(log_target, "worker thread failed to create its event loop: ", e.what());
            return;
        }
        {
            // The supervisor (and with it edge_task) goes before the io_context;
            // tearing the io_context down then destroys every task still alive
            // (the edges are gone by then).
            Supervisor supervisor(*io, reports);
            boost::asio::co_spawn(*io, serve(commands, reports, supervisor), [&io](std::exception_ptr) { io->stop(); });
            io->run();
        }
        commands.detach_waiter();
        io.reset();
    }
    KESTRUNE_LOG_INFO(log_target, "worker thread closed");
    { ToMainSender last = std::move(reports); }
    { ToWorkerReceiver gone = std::move(commands); }
}

}  // namespace kestrune_gui::worker_thread
