#include "worker_thread/edge/output_pump.hpp"

#include <boost/asio/buffer.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "log/logger.hpp"
#include "worker_thread/edge/edge_line.hpp"
#include "worker_thread/edge/line_splitter.hpp"
#include "worker_thread/log_target.hpp"

namespace kestrune_gui::worker_thread {

namespace {
// Sends the lines of one read as one batch of reports.
void forward(std::vector<std::string>& lines, std::vector<ToMain>& batch, const ToMainSender& reports,
             EdgeViewer* viewer, ProblemWatch* watch, ManagementPortRetry* port) {
    for (auto& text : lines) {
        // Made safe here, once: the window draws it as it comes.
        ToMain::OutputLine line(std::move(text));
        KESTRUNE_LOG_TRACE(log_target, "n2n: ", line.text);
        // The port belongs to another program: what answers there is not this edge.
        if (port && port->saw_line(line.text) && viewer) viewer->end();
        const bool watched = watch && !(port && port->starts_again());
        const bool viewed = viewer && !viewer->ended();
        std::optional<ToMain::N2NProblem> problem;
        if (watched || viewed) {
            // Read once; the viewer takes the word on the supernode from the watch.
            const auto read = read_line(line.text);
            if (watched) problem = watch->saw_line(read);
            if (viewed) viewer->saw_output_line(read, watch ? watch->supernode() : SupernodeWait::None);
        }
        batch.emplace_back(std::move(line));
        if (problem) batch.emplace_back(std::move(*problem));
    }
    lines.clear();
    if (!reports.send_all(batch)) batch.clear();
}

boost::asio::awaitable<void> close_after_edge_end(std::shared_ptr<EdgePipe> pipe, ExitWaitEnd edge_end) {
    co_await edge_end.wait();
    boost::asio::steady_timer drain(pipe->get_executor(), output_drain_time);
    boost::system::error_code ignored;
    co_await drain.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ignored));
    // Closed, not cancelled: a cancel reaches only a read that waits, and a
    // read that finds data at once is never queued, so a writer left behind
    // that never pauses would keep the pump reading. Once closed, every read
    // ends at once, and the writer finds no reader.
    if (pipe->is_open()) {
        pipe->cancel(ignored);
        pipe->close(ignored);
    }
}
}  // namespace

boost::asio::awaitable<void> output_pump(EdgePipe output, ToMainSender reports, ExitWaitEnd edge_end,
                                         std::shared_ptr<EdgeViewer> viewer, std::shared_ptr<ProblemWatch> watch,
                                         std::shared_ptr<ManagementPortRetry> port) {
    // Something the edge left behind may hold the pipe open: once the edge is
    // gone, what is still in the pipe is read for a bounded time only.
    auto pipe = std::make_shared<EdgePipe>(std::move(output));
    boost::asio::co_spawn(pipe->get_executor(), close_after_edge_end(pipe, edge_end), boost::asio::detached);

    std::array<char, output_read_buffer_size> buffer;
    LineSplitter splitter;
    std::vector<std::string> lines;
    std::vector<ToMain> batch;
    for (;;) {
        // End of output, the drain's end and read errors alike end the loop.
        boost::system::error_code ec;
        const std::size_t n = co_await pipe->async_read_some(
            boost::asio::buffer(buffer), boost::asio::redirect_error(boost::asio::use_awaitable, ec));
        if (edge_end.unheard()) co_return;
        splitter.feed(std::string_view(buffer.data(), n), lines);
        forward(lines, batch, reports, viewer.get(), watch.get(), port.get());
        if (ec) break;
    }
    splitter.finish(lines);
    forward(lines, batch, reports, viewer.get(), watch.get(), port.get());
    boost::system::error_code ignored;
    pipe->close(ignored);
    if (viewer) viewer->end();
    KESTRUNE_LOG_DEBUG(log_target, "no more lines from n2n");
    // The window may start a new edge on N2NStopped: the old one must be gone.
    co_await edge_end.wait();
    if (edge_end.unheard()) co_return;
    // From here the second start's pump reports to the window.
    if (port && port->start_again_if_taken()) co_return;
    if (watch) {
        if (auto problem = watch->ended()) (void)reports.send(std::move(*problem));
    }
    (void)reports.send(ToMain::N2NStopped{});
}

}  // namespace kestrune_gui::worker_thread
