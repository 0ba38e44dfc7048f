#pragma once
#include <cstddef>

#include "channel/broadcast_channel.hpp"
#include "messages/to_main.hpp"
#include "messages/to_worker.hpp"

// The worker's module name, kept for these records that both threads share.
namespace kestrune_gui::worker_thread {

inline constexpr std::size_t channel_capacity = 256;

// A flood of output lines on the ToMain channel overwrites only output lines
// (ToMain::may_be_overwritten): every state report and update result reaches
// the window, in order with the lines kept around it.

using ToWorkerSender = channel::Sender<ToWorker>;
using ToWorkerReceiver = channel::Receiver<ToWorker>;
using ToMainSender = channel::Sender<ToMain>;
using ToMainReceiver = channel::Receiver<ToMain>;

}  // namespace kestrune_gui::worker_thread
