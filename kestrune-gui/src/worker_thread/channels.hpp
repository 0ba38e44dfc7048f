/*
 * Fixes the message type for each direction, ToWorker and ToMain, as sender and receiver aliases
 * of the channel templates, beside a capacity constant.
 */
#pragma once
#include <cstddef>

#include "channel/broadcast_channel.hpp"
#include "worker_thread/to_main.hpp"
#include "worker_thread/to_worker.hpp"

namespace kestrune_gui::worker_thread {

inline constexpr std::size_t channel_capacity = 256;

using ToWorkerSender = channel::Sender<ToWorker>;
using ToWorkerReceiver = channel::Receiver<ToWorker>;
using ToMainSender = channel::Sender<ToMain>;
using ToMainReceiver = channel::Receiver<ToMain>;

}  // namespace kestrune_gui::worker_thread
