#pragma once
#include <boost/asio/io_context.hpp>

#include "settings/connection_settings.hpp"
#include "worker_thread/channels.hpp"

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
    boost::asio::io_context& io_;
    const ToMainSender& reports_;
};

}  // namespace kestrune_gui::worker_thread
