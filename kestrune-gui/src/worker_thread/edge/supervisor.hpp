#pragma once
#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "settings/connection_settings.hpp"
#include "messages/channels.hpp"
#include "worker_thread/edge_view/edge_viewer.hpp"
#include "worker_thread/edge/process/edge_process.hpp"
#include "worker_thread/edge/exit_wait.hpp"
#include "worker_thread/edge/problems/problem_watch.hpp"

namespace kestrune_gui::worker_thread {

// Starts, watches and stops the edge process. Lives on the worker thread.
class Supervisor {
public:
    Supervisor(boost::asio::io_context& io, const ToMainSender& reports);
    Supervisor(const Supervisor&) = delete;
    Supervisor& operator=(const Supervisor&) = delete;

    void start_n2n(settings::ConnectionSettings settings);
    void stop_n2n();
    // The worker's end: every edge still there (the held one, and those a
    // Stop is still ending) is ended as Stop ends it; completes once all are
    // gone, their output pumps silent and their ends logged.
    boost::asio::awaitable<void> end_every_edge();

private:
    // Launches the edge; only the first start of a Start tells the window
    // N2NStarted, and only it may be started again.
    void launch(settings::ConnectionSettings settings, bool first_start);
    // Starts the edge of this Start once more, unless it was stopped or
    // another Start came meanwhile; whether it did.
    bool start_again(settings::ConnectionSettings settings, std::uint16_t taken_port, std::uint64_t start);

    struct Spawned {
        ExitWaitHandle task;
        EdgePipe output;
    };
    std::variant<Spawned, LaunchError> spawn_n2n(settings::ConnectionSettings settings,
                                                 std::optional<std::uint16_t> management_port);

    boost::asio::io_context& io_;
    const ToMainSender& reports_;
    // The exit-wait task of the edge launched last.
    std::optional<ExitWaitHandle> edge_task_;
    // What that edge shows the window; ended with it.
    std::shared_ptr<EdgeViewer> viewer_;
    // Why that edge's VPN does not work, if it does not.
    std::shared_ptr<ProblemWatch> watch_;
    // Every edge launched and perhaps not gone yet: its exit-wait task, and
    // its problem watch, which logs its end.
    struct Launched {
        ExitWaitHandle task;
        std::shared_ptr<ProblemWatch> watch;
    };
    std::vector<Launched> launched_;
    // How many Starts have launched an edge.
    std::uint64_t starts_ = 0;
};

}  // namespace kestrune_gui::worker_thread
