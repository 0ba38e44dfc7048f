#pragma once
#include <boost/asio/awaitable.hpp>

#include "worker_thread/channels.hpp"

namespace kestrune_gui::worker_thread {

// One check of the update endpoint; sends exactly one UpdateInfoResult when it
// runs to its end, none when the io_context is torn down first.
boost::asio::awaitable<void> update_check(ToMainSender reports);

}  // namespace kestrune_gui::worker_thread
