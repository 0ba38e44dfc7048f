// Many start/stop cycles of the worker against the fake edge, in this
// process: after each stop the edge must be gone and reaped, and after all of
// them no descriptor, child process or allocated memory may be left over.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "fake_edge_setup.hpp"
#include "fake_edge_worker.hpp"
#include "options.hpp"
#include "proc_stats.hpp"
#include "report.hpp"

namespace kb = kestrune_bench;
namespace kt = kestrune_test;
using clock_type = std::chrono::steady_clock;

namespace {

struct Leftovers {
    std::size_t descriptors = 0;
    std::size_t children = 0;
    std::size_t heap = 0;
    long rss_kib = 0;
    std::size_t threads = 0;
};

Leftovers now() {
    return {kt::open_descriptor_count(), kt::own_children().size(), kb::heap_in_use(),
            kb::status_kib(::getpid(), "VmRSS").value_or(0), kb::own_thread_count()};
}

// One cycle: Start, the edge's first line, Stop, N2NStopped. Returns a fault or "".
std::string cycle(kt::Worker& worker, const kt::FakeEdgeDir& dir) {
    worker.start();
    if (!kt::is_started(worker.next())) return "no N2NStarted";
    const auto line = worker.next();
    const auto* text = line ? std::get_if<kt::wt::ToMain::OutputLine>(&line->value) : nullptr;
    if (!text || text->text != "edge up") return "no output line";
    const auto record = dir.take_record();
    if (!record) return "no launch record";
    worker.stop();
    const auto rest = worker.until_stopped();
    if (rest.empty() || !kt::is_stopped(rest.back())) return "no N2NStopped";
    // N2NStopped comes only once the edge has exited and been reaped.
    if (kt::process_exists(record->pid)) return "edge " + std::to_string(record->pid) + " still there";
    if (!kt::own_children().empty()) return "a child process is left";
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    const kb::Options options(argc, argv);
    const long cycles = options.number("cycles", 500);
    const long warmup = std::min<long>(options.number("warmup", 20), cycles);

    std::vector<std::string> faults;
    std::vector<double> cycle_ms;
    cycle_ms.reserve(static_cast<std::size_t>(cycles));  // no growth of our own between the two counts
    Leftovers before, after_cycles, after_worker;
    const Leftovers at_start = now();
    {
        const kt::FakeEdgeDir dir(std::filesystem::absolute(options.text("fake-edge")));
        dir.script("out edge up\\n\nhang\n");
        {
            kt::Worker worker;
            for (long i = 0; i < warmup + cycles; ++i) {
                if (i == warmup) before = now();
                const auto start = clock_type::now();
                if (auto fault = cycle(worker, dir); !fault.empty())
                    faults.push_back("cycle " + std::to_string(i + 1) + ": " + fault);
                if (i >= warmup)
                    cycle_ms.push_back(std::chrono::duration<double, std::milli>(clock_type::now() - start).count());
                if (faults.size() > 5) break;
            }
            after_cycles = now();
            worker.join();
        }
        after_worker = now();
    }
    for (const auto& f : faults) kb::progress(f);

    const auto fd_growth = static_cast<long>(after_cycles.descriptors) - static_cast<long>(before.descriptors);
    const auto heap_growth = static_cast<long>(after_cycles.heap) - static_cast<long>(before.heap);
    const long rss_growth = after_cycles.rss_kib - before.rss_kib;
    kb::progress(std::to_string(cycles) + " start/stop cycles after " + std::to_string(warmup) +
                 " unrecorded: median cycle " + kb::fixed(kb::median(cycle_ms), 2) + " ms; descriptors " +
                 std::to_string(before.descriptors) + " -> " + std::to_string(after_cycles.descriptors) +
                 ", children " + std::to_string(after_cycles.children) + ", heap in use " +
                 std::to_string(before.heap) + " -> " + std::to_string(after_cycles.heap) + " B, RSS " +
                 std::to_string(before.rss_kib) + " -> " + std::to_string(after_cycles.rss_kib) + " KiB, threads " +
                 std::to_string(before.threads) + " -> " + std::to_string(after_cycles.threads));
    kb::progress("after the worker ended: descriptors " + std::to_string(at_start.descriptors) + " -> " +
                 std::to_string(after_worker.descriptors) + ", children " + std::to_string(after_worker.children) +
                 ", threads " + std::to_string(at_start.threads) + " -> " + std::to_string(after_worker.threads));

    // Allocator bookkeeping may move by a few hundred bytes; a leak per cycle
    // would show as cycles times its size.
    const long heap_tolerance = 4096;
    const bool clean = faults.empty() && fd_growth == 0 && after_cycles.children == 0 && after_worker.children == 0 &&
                       after_worker.descriptors == at_start.descriptors && heap_growth <= heap_tolerance &&
                       after_worker.threads == at_start.threads;
    kb::print_row({std::to_string(cycles) + " start/stop cycles: leaked processes/zombies, fds, heap B, RSS KiB",
                   std::to_string(faults.size()) + " / " + std::to_string(fd_growth) + " / " +
                       std::to_string(heap_growth) + " / " + std::to_string(rss_growth),
                   "-", "-", "0 / 0 / <= " + std::to_string(heap_tolerance) + " / -", kb::verdict(clean)});
    return clean ? 0 : 1;
}
