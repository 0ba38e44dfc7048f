#pragma once
#include <boost/asio/io_context.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

#include "settings/connection_settings.hpp"
#include "worker_thread/messages/channels.hpp"
#include "worker_thread/edge_view/edge_viewer.hpp"
#include "worker_thread/edge/process/edge_process.hpp"
#include "worker_thread/edge/exit_wait.hpp"

namespace kestrune_gui::worker_thread {

// Starts, watches and stops the edge process. Lives on the worker thread.
class Supervisor {
public:
    Supervisor(boost::asio::io_context& io, const ToMainSender& reports);
    Supervisor(const Supervisor&) = delete;
    Supervisor& operator=(const Supervisor&) = delete;

    void start_n2n(settings::ConnectionSettings settings);
    void stop_n2n();

private:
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
};

}  // namespace kestrune_gui::worker_thread
