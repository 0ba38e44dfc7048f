#pragma once
#include "messages/channels.hpp"

namespace kestrune_gui::worker_thread {

// The worker thread's whole body: runs the command loop on a single-threaded
// io_context until Shutdown or until the window's sender is gone, then ends
// every edge as Stop does (asked, then forced, within ending_bounds.hpp), tears
// the io_context down (destroying every task still alive) and releases both ends.
void run(ToWorkerReceiver commands, ToMainSender reports);

}  // namespace kestrune_gui::worker_thread
