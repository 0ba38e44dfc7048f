#pragma once
#include <boost/asio/awaitable.hpp>

#include "messages/channels.hpp"
#include "worker_thread/edge/supervisor.hpp"

namespace kestrune_gui::worker_thread {

// Receives commands one after the other and dispatches each; ends on Shutdown
// or when the command channel closes. A dispatch never waits, so each command's
// effects are complete before the next command is read.
boost::asio::awaitable<void> command_loop(ToWorkerReceiver& commands, const ToMainSender& reports,
                                          Supervisor& supervisor);

}  // namespace kestrune_gui::worker_thread
