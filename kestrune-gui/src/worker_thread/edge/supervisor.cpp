#include "worker_thread/edge/supervisor.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <utility>

#include "build_config.hpp"
#include "log/logger.hpp"
#include "worker_thread/edge/free_udp_port.hpp"
#include "worker_thread/log_target.hpp"
#include "worker_thread/edge/output_pump.hpp"
#include "worker_thread/windows_specifics/configure_command.hpp"

namespace kestrune_gui::worker_thread {

Supervisor::Supervisor(boost::asio::io_context& io, const ToMainSender& reports) : io_(io), reports_(reports) {}

void Supervisor::start_n2n(settings::ConnectionSettings settings) {
    if (edge_task_ && !edge_task_->finished()) {
        KESTRUNE_LOG_DEBUG(log_target, "n2n already running");
        return;
    }
    KESTRUNE_LOG_DEBUG(log_target, "starting n2n");
    // A port of its own, so that another edge on the machine is never taken for ours.
    const auto management_port = free_loopback_udp_port(io_.get_executor());
    if (!management_port) KESTRUNE_LOG_DEBUG(log_target, "no free loopback port for the edge's management port");
    auto spawned = spawn_n2n(std::move(settings), management_port);
    if (auto* error = std::get_if<LaunchError>(&spawned)) {
        // The window waits in StartingN2N: tell it why, then let it go back to Stopped.
        KESTRUNE_LOG_ERROR(log_target, "starting n2n failed: ", error->reason);
        edge_task_.reset();
        (void)reports_.send(ToMain::OutputLine{"n2n could not be started: " + error->reason});
        (void)reports_.send(ToMain::N2NStopped{});
        return;
    }
    auto& edge = std::get<Spawned>(spawned);
    edge_task_.emplace(std::move(edge.task));
    (void)reports_.send(ToMain::N2NStarted{});
    viewer_ = management_port && build_config::view_edge
                  ? EdgeViewer::start(io_.get_executor(), *management_port, reports_)
                  : nullptr;
    boost::asio::co_spawn(io_, output_pump(std::move(edge.output), reports_, edge_task_->end(), viewer_),
                          boost::asio::detached);
}

void Supervisor::stop_n2n() {
    // The view ends with the request: an answer that comes later is not shown.
    if (auto viewer = std::exchange(viewer_, nullptr)) viewer->end();
    if (auto task = std::exchange(edge_task_, std::nullopt)) task->cancel();
}

std::variant<Supervisor::Spawned, LaunchError> Supervisor::spawn_n2n(settings::ConnectionSettings settings,
                                                                     std::optional<std::uint16_t> management_port) {
    auto launched = windows_specifics::configure_command(io_.get_executor(), std::move(settings), management_port);
    if (auto* error = std::get_if<LaunchError>(&launched)) return std::move(*error);
    auto& process = std::get<EdgeProcess>(launched);
    EdgePipe output = process.take_output();
    return Spawned{start_exit_wait(io_.get_executor(), std::move(process)), std::move(output)};
}

}  // namespace kestrune_gui::worker_thread
