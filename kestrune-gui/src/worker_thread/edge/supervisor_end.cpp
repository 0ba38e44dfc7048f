// The supervisor's part in the worker's end: every edge ends as after Stop.
#include <utility>
#include <vector>

#include "worker_thread/edge/supervisor.hpp"

namespace kestrune_gui::worker_thread {

boost::asio::awaitable<void> Supervisor::end_every_edge() {
    stop_n2n();
    auto ending = std::exchange(launched_, {});
    // The window is closing: every pump goes silent, and the end of an edge
    // still there is logged here, once it is gone, instead of by its pump.
    for (auto& edge : ending) {
        if (edge.task.finished()) edge.watch.reset();
        edge.task.end_unheard();
    }
    for (const auto& edge : ending) {
        const ExitWaitEnd end = edge.task.end();
        co_await end.wait();
        if (edge.watch) (void)edge.watch->ended();
    }
}

}  // namespace kestrune_gui::worker_thread
