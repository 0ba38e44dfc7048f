// Many start/stop cycles of the worker against the fake edge, in this
// process: after each stop the edge must be gone and reaped, and after all of
// them no descriptor, child process or allocated memory may be left over.
// Memory: the heap in use once the worker has ended, against before it was
// made, exact to the byte with the allocator's per-thread caches off (this
// program runs itself again without them). While the worker runs, Asio keeps
// freed coroutine frames of varying sizes for reuse, so the heap in use wanders
// by a few KiB either way; its floor over the first and the last tenth of the
// cycles is shown beside.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/edge/fake_edge_setup.hpp"
#include "fixtures/edge/fake_edge_worker.hpp"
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

// How far the heap's floor rose: the least figure of the last tenth of the
// cycles less the least of the first tenth.
long floor_rise(const std::vector<std::size_t>& heap) {
    if (heap.empty()) return 0;
    const auto tenth = static_cast<std::ptrdiff_t>(std::max<std::size_t>(heap.size() / 10, 1));
    const auto first = *std::min_element(heap.begin(), heap.begin() + tenth);
    const auto last = *std::min_element(heap.end() - tenth, heap.end());
    return static_cast<long>(last) - static_cast<long>(first);
}

constexpr const char* no_thread_caches = "glibc.malloc.tcache_count=0";

}  // namespace

int main(int argc, char** argv) {
    // Freed memory that a thread's cache holds counts as in use: run again
    // without those caches, so that the heap in use is what is allocated.
    if (const char* tunables = std::getenv("GLIBC_TUNABLES"); !tunables || !std::strstr(tunables, no_thread_caches)) {
        ::setenv("GLIBC_TUNABLES", no_thread_caches, 1);
        ::execv("/proc/self/exe", argv);
        kb::progress("cannot run again without the allocator's thread caches; the heap figures include them");
    }
    const kb::Options options(argc, argv);
    const long cycles = options.number("cycles", 500);
    const long warmup = std::min<long>(options.number("warmup", 100), cycles);

    std::vector<std::string> faults;
    std::vector<double> cycle_ms;
    std::vector<std::size_t> heap_after;
    // No growth of our own between the counts.
    cycle_ms.reserve(static_cast<std::size_t>(cycles));
    heap_after.reserve(static_cast<std::size_t>(cycles));
    Leftovers before, after_cycles, after_worker;
    const Leftovers at_start = now();
    std::size_t heap_before_worker = 0;
    {
        const kt::FakeEdgeDir dir(std::filesystem::absolute(options.text("fake-edge")));
        dir.script("out edge up\\n\nhang\n");
        heap_before_worker = kb::heap_in_use();
        {
            kt::Worker worker;
            for (long i = 0; i < warmup + cycles; ++i) {
                if (i == warmup) before = now();
                const auto start = clock_type::now();
                if (auto fault = cycle(worker, dir); !fault.empty())
                    faults.push_back("cycle " + std::to_string(i + 1) + ": " + fault);
                if (i >= warmup) {
                    cycle_ms.push_back(std::chrono::duration<double, std::milli>(clock_type::now() - start).count());
                    heap_after.push_back(kb::heap_in_use());
                }
                if (faults.size() > 5) break;
            }
            after_cycles = now();
            worker.join();
        }
        after_worker = now();
    }
    for (const auto& f : faults) kb::progress(f);

    const auto fd_growth = static_cast<long>(after_cycles.descriptors) - static_cast<long>(before.descriptors);
    const auto heap_change = static_cast<long>(after_cycles.heap) - static_cast<long>(before.heap);
    const long heap_floor_rise = floor_rise(heap_after);
    const long heap_left = static_cast<long>(after_worker.heap) - static_cast<long>(heap_before_worker);
    const long rss_growth = after_cycles.rss_kib - before.rss_kib;
    kb::progress(std::to_string(cycles) + " start/stop cycles after " + std::to_string(warmup) +
                 " unrecorded: median cycle " + kb::fixed(kb::median(cycle_ms), 2) + " ms; descriptors " +
                 std::to_string(before.descriptors) + " -> " + std::to_string(after_cycles.descriptors) +
                 ", children " + std::to_string(after_cycles.children) + ", heap in use " +
                 std::to_string(before.heap) + " -> " + std::to_string(after_cycles.heap) + " B (" +
                 std::to_string(heap_change) + "; floor rose by " + std::to_string(heap_floor_rise) + "), RSS " +
                 std::to_string(before.rss_kib) + " -> " + std::to_string(after_cycles.rss_kib) + " KiB, threads " +
                 std::to_string(before.threads) + " -> " + std::to_string(after_cycles.threads));
    kb::progress("after the worker ended: descriptors " + std::to_string(at_start.descriptors) + " -> " +
                 std::to_string(after_worker.descriptors) + ", children " + std::to_string(after_worker.children) +
                 ", threads " + std::to_string(at_start.threads) + " -> " + std::to_string(after_worker.threads) +
                 ", heap in use " + std::to_string(heap_before_worker) + " -> " + std::to_string(after_worker.heap) +
                 " B");

    // A leak per cycle is left over cycles times its size; allocator
    // bookkeeping may move by a few hundred bytes.
    const long heap_tolerance = 4096;
    const bool clean = faults.empty() && fd_growth == 0 && after_cycles.children == 0 && after_worker.children == 0 &&
                       after_worker.descriptors == at_start.descriptors && heap_left <= heap_tolerance &&
                       after_worker.threads == at_start.threads;
    kb::print_row({std::to_string(cycles) + " start/stop cycles: leaked processes/zombies, fds, heap left B, RSS KiB",
                   std::to_string(faults.size()) + " / " + std::to_string(fd_growth) + " / " +
                       std::to_string(heap_left) + " / " + std::to_string(rss_growth),
                   "-", "-", "0 / 0 / <= " + std::to_string(heap_tolerance) + " / -", kb::verdict(clean)});
    return clean ? 0 : 1;
}
