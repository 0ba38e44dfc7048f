#pragma once
#include <boost/asio/awaitable.hpp>

#include <string>

#include "messages/channels.hpp"

namespace kestrune_gui::worker_thread {

// One check of the update endpoint; sends exactly one UpdateInfoResult when it
// runs to its end, none when the io_context is torn down first.
boost::asio::awaitable<void> update_check(ToMainSender reports);

// The same against the given URL (the build's own one above).
boost::asio::awaitable<void> update_check(std::string url, ToMainSender reports);

}  // namespace kestrune_gui::worker_thread
