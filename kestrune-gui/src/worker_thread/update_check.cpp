#include "worker_thread/update_check.hpp"

namespace kestrune_gui::worker_thread {

// The HTTPS request is not built yet: a check ends without a report.
boost::asio::awaitable<void> update_check(ToMainSender) { co_return; }

}  // namespace kestrune_gui::worker_thread
