/*
 * Keeps one current edge going: each launch picks a loopback management port, spawns the process,
 * gives its exit to a wait task and its output to a detached pump, and reports the outcome to the
 * window. Control can come back from the pump: its callback enters start_again, which runs launch
 * a second time with a newly picked port. Stopping empties the members for the current edge, while
 * launched_ keeps its entry until a later launch finds that task finished.
 */
#include "worker_thread/edge/supervisor.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <functional>
#include <utility>

#include "build_config/build_config.hpp"
#include "log/logger.hpp"
#include "worker_thread/edge/free_udp_port.hpp"
#include "worker_thread/log_target.hpp"
#include "worker_thread/edge/management_port_retry.hpp"
#include "worker_thread/edge/output_pump.hpp"
#include "worker_thread/windows_specifics/configure_command.hpp"

namespace kestrune_gui::worker_thread {

Supervisor::Supervisor(boost::asio::io_context& io, const ToMainSender& reports) : io_(io), reports_(reports) {}

void Supervisor::start_n2n(settings::ConnectionSettings settings) {
    // An edge that ended by itself leaves edge_task_ set, so finished() is asked too. After a Stop
    // it is empty, and a new edge may start while the old one is still ending.
    if (edge_task_ && !edge_task_->finished()) {
        KESTRUNE_LOG_DEBUG(log_target, "n2n already running");
        return;
    }
    KESTRUNE_LOG_DEBUG(log_target, "starting n2n");
    // Counted before launch, because the retry callback captures this number.
    ++starts_;
    launch(std::move(settings), true);
}

void Supervisor::launch(settings::ConnectionSettings settings, bool first_start) {
    // A port of its own, so that another edge on the machine is never taken for ours.
    const auto management_port = free_loopback_udp_port(io_.get_executor());
    if (!management_port) KESTRUNE_LOG_DEBUG(log_target, "no free loopback port for the edge's management port");
    auto where = edge_location();
    std::optional<settings::ConnectionSettings> for_second_start;
    // The copy has to be made here, since the next line moves settings away.
    if (first_start && management_port) for_second_start = settings;
    auto spawned = spawn_n2n(std::move(settings), management_port);
    if (auto* error = std::get_if<LaunchError>(&spawned)) {
        // The window waits in StartingN2N: tell it why, then let it go back to Stopped.
        KESTRUNE_LOG_ERROR(log_target, "starting n2n failed: ", error->reason);
        // On a failed second start these still belong to the first edge.
        edge_task_.reset();
        watch_.reset();
        auto problem = launch_problem(*error, where);
        log_problem(problem);
        (void)reports_.send(ToMain::N2NProblem{std::move(problem)});
        (void)reports_.send(ToMain::N2NStopped{});
        return;
    }
    auto& edge = std::get<Spawned>(spawned);
    edge_task_.emplace(std::move(edge.task));
    KESTRUNE_LOG_INFO(log_target, "launched n2n: ", where.program);
    watch_ = std::make_shared<ProblemWatch>(std::move(where));
    std::erase_if(launched_, [](const Launched& edge) { return edge.task.finished(); });
    // A separate handle is kept here because stop_n2n empties edge_task_ while the edge may still
    // be running.
    launched_.push_back({*edge_task_, watch_});
    if (first_start) (void)reports_.send(ToMain::N2NStarted{});
    viewer_ = management_port && build_config::view_edge
                  ? EdgeViewer::start(io_.get_executor(), *management_port, reports_)
                  : nullptr;
    std::shared_ptr<ManagementPortRetry> port;
    if (management_port) {
        std::function<bool()> again;
        // Called by the pump, on the io_context, which runs only while the supervisor lives.
        if (for_second_start)
            again = [this, settings = std::move(*for_second_start), taken = *management_port, start = starts_] {
                return start_again(settings, taken, start);
            };
        // On a second start the callback is empty, so one Start launches at most two edges.
        port = std::make_shared<ManagementPortRetry>(*management_port, std::move(again));
    }
    boost::asio::co_spawn(
        io_, output_pump(std::move(edge.output), reports_, edge_task_->end(), viewer_, watch_, std::move(port)),
        boost::asio::detached);
}

bool Supervisor::start_again(settings::ConnectionSettings settings, std::uint16_t taken_port, std::uint64_t start) {
    // A callback may arrive late: if it captured start 1 and a Stop and another Start made starts_
    // 2, it must not replace the newer edge.
    if (!edge_task_ || start != starts_) return false;
    KESTRUNE_LOG_INFO(log_target, "n2n could not bind its management port ", taken_port,
                      ", which another program took first: starting n2n again with another port");
    launch(std::move(settings), false);
    return true;
}

void Supervisor::stop_n2n() {
    // The view ends with the request: an answer that comes later is not shown.
    if (auto viewer = std::exchange(viewer_, nullptr)) viewer->end();
    // The watch learns of the stop before the cancel that ends the edge.
    if (auto watch = std::exchange(watch_, nullptr)) watch->stop_requested();
    if (auto task = std::exchange(edge_task_, std::nullopt)) task->cancel();
}

std::variant<Supervisor::Spawned, LaunchError> Supervisor::spawn_n2n(settings::ConnectionSettings settings,
                                                                     std::optional<std::uint16_t> management_port) {
    auto launched = windows_specifics::configure_command(io_.get_executor(), std::move(settings), management_port);
    if (auto* error = std::get_if<LaunchError>(&launched)) return std::move(*error);
    auto& process = std::get<EdgeProcess>(launched);
    // The output has to be taken first: moving the process into the exit wait leaves its impl_
    // null, and take_output dereferences it.
    EdgePipe output = process.take_output();
    return Spawned{start_exit_wait(io_.get_executor(), std::move(process)), std::move(output)};
}

}  // namespace kestrune_gui::worker_thread
