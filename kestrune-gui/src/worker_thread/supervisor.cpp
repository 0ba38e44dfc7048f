#include "worker_thread/supervisor.hpp"

namespace kestrune_gui::worker_thread {

// The edge process itself is not launched yet: the commands are received and
// logged by the command loop, and end here.
Supervisor::Supervisor(boost::asio::io_context& io, const ToMainSender& reports) : io_(io), reports_(reports) {}

void Supervisor::start_n2n(settings::ConnectionSettings) {}

void Supervisor::stop_n2n() {}

}  // namespace kestrune_gui::worker_thread
