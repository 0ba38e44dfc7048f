#pragma once
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <memory>

#include "messages/channels.hpp"
#include "worker_thread/edge/process/edge_process.hpp"
#include "worker_thread/edge_view/edge_viewer.hpp"
#include "worker_thread/edge/exit_wait.hpp"
#include "worker_thread/edge/management_port_retry.hpp"
#include "worker_thread/edge/problems/problem_watch.hpp"

namespace kestrune_gui::worker_thread {

// One read takes up to a full pipe's worth (64 KiB on Linux, and the size of
// the Windows pipe): under a flood each read then carries hundreds of lines,
// which go to the window as one batch.
inline constexpr std::size_t output_read_buffer_size = 65536;

// Once the edge has been reaped, how long the pipe is still read: long enough
// for what the edge wrote last, short enough that a process it left behind
// holding the pipe cannot hold back N2NStopped.
inline constexpr std::chrono::milliseconds output_drain_time{250};

// Forwards each line of the edge's output, in order, to the trace log, to the
// edge's viewer (when it has one), to the window (made safe to draw once,
// here) and to the problem watch, whose reports follow the line that raised
// them; each line is read once for the watch and the viewer. When the output ends (or reading it fails, or the drain
// time after the edge's end is over) it ends the viewer and logs "no more
// lines from n2n", the edge perhaps still running; once the edge has exited,
// it sends the watch's report on the edge's end, if any, and one N2NStopped,
// after which no view of that edge follows. An edge that said its management
// port (`port`, when it has one) was taken is started again instead, when it
// may be, and its failure is not shown. Owns the pipe and its sender; ends by
// itself. At the worker's end (`edge_end` unheard) it stops at its next step
// and tells nothing more, as if torn down with the io_context.
boost::asio::awaitable<void> output_pump(EdgePipe output, ToMainSender reports, ExitWaitEnd edge_end,
                                         std::shared_ptr<EdgeViewer> viewer, std::shared_ptr<ProblemWatch> watch,
                                         std::shared_ptr<ManagementPortRetry> port);

}  // namespace kestrune_gui::worker_thread
