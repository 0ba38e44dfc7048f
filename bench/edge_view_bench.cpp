// The worker's peak memory while it views an edge whose management port
// announces thousands of peers, against the same worker viewing an edge with
// none. Each run is a fresh process (forked before any thread exists) with the
// worker in it and the fake edge as its edge; the reports are taken as the
// window takes them, the last view kept.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/edge/fake_edge_setup.hpp"
#include "fixtures/edge/fake_edge_worker.hpp"
#include "options.hpp"
#include "proc_stats.hpp"
#include "report.hpp"

namespace kb = kestrune_bench;
namespace kt = kestrune_test;
namespace wt = kestrune_gui::worker_thread;

namespace {

// Sent from the forked child to its parent as three numbers. A peak of 0 means VmHWM could not be
// read, and 0 views makes main discard the run.
struct RunResult {
    long peak_kib = 0;
    long views = 0;
    long most_peers = 0;
};

// In the child: the worker viewing the fake edge for `seconds`.
RunResult view_edge(const std::filesystem::path& fake_edge, long peers, double seconds) {
    // The inner block ends the worker and removes its directory before the peak is read. VmHWM is
    // a high-water mark that does not fall when memory is freed, so the late reading still holds
    // the peak and takes in the shutdown too.
    RunResult result;
    {
        const kt::FakeEdgeDir dir(fake_edge);
        dir.script("manage\nhang\n");
        // The temporary stream closes at the end of this statement, so the directives are complete
        // on disk before the worker starts. With 0 peers only the last-super line is written.
        std::ofstream(dir.path() / "fake-edge.management")
            << "last-super 1\n"
            << (peers > 0 ? "peers " + std::to_string(peers) + "\n" : "");
        kt::Worker worker;
        worker.views = true;
        worker.start();
        // Holds the newest view while the next one arrives, so the peak includes one kept view as
        // well as the one in transit.
        std::optional<wt::EdgeView> shown;
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            // The 100 ms limit lets the loop look at the clock again when no report comes, so it
            // overruns the end by about that much at most.
            auto m = worker.next(std::chrono::milliseconds(100));
            if (!m) continue;
            if (auto* view = std::get_if<wt::ToMain::EdgeView>(&m->value)) {
                ++result.views;
                // The count must be read before the move below takes the view.
                result.most_peers = std::max(result.most_peers, static_cast<long>(view->view.peers.size()));
                shown = std::move(view->view);
            }
        }
        worker.stop();
        (void)worker.until_stopped();
        worker.join();
    }
    result.peak_kib = kb::status_kib(::getpid(), "VmHWM").value_or(0);
    return result;
}

// Forks, runs one viewing in the child and returns what it wrote to the pipe. A fresh process is
// needed for each figure because a peak left by an earlier run would hide a smaller one.
std::optional<RunResult> run_in_child(const std::filesystem::path& fake_edge, long peers, double seconds) {
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    // The child never leaves this block: returning would carry on main's loop in a second process.
    if (child == 0) {
        ::close(fds[0]);
        const auto r = view_edge(fake_edge, peers, seconds);
        const std::string line =
            std::to_string(r.peak_kib) + " " + std::to_string(r.views) + " " + std::to_string(r.most_peers) + "\n";
        // _exit follows at once, so stdio buffers copied from the parent are not flushed a second
        // time.
        [[maybe_unused]] const auto n = ::write(fds[1], line.data(), line.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buffer[128];
    // Reads until end of file, which can come only because the parent has closed its own copy of
    // the write end.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    // Reaps the child. Its status is not consulted; the text decides whether the run counts.
    int status = 0;
    ::waitpid(child, &status, 0);
    RunResult r;
    // A child that died before writing leaves the text empty, which gives no three numbers and so
    // no result.
    if (std::sscanf(text.c_str(), "%ld %ld %ld", &r.peak_kib, &r.views, &r.most_peers) != 3) return std::nullopt;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const kb::Options options(argc, argv);
    const auto fake_edge = std::filesystem::absolute(options.text("fake-edge"));
    const long peers = options.number("peers", 5000);
    const long runs = options.number("runs", 3);
    const double seconds = options.real("seconds", 8);

    std::vector<double> idle_mib, flood_mib;
    // One failed run is enough to miss the target, even when the medians of the others would meet
    // it.
    bool faults = false;
    for (long run = 0; run < runs; ++run) {
        // Alternating, so that a change of the machine's load hits both alike.
        for (const long announced : {0L, peers}) {
            const auto r = run_in_child(fake_edge, announced, seconds);
            // A flood run in which no view held a peer measured nothing of interest, so it is
            // dropped although it has a peak.
            if (!r || r->views == 0 || (announced > 0 && r->most_peers == 0)) {
                kb::progress("run " + std::to_string(run + 1) + " with " + std::to_string(announced) +
                             " peers failed: " + (r ? "no view with peers" : "no result"));
                faults = true;
                continue;
            }
            (announced ? flood_mib : idle_mib).push_back(static_cast<double>(r->peak_kib) / 1024.0);
            kb::progress("run " + std::to_string(run + 1) + ", " + std::to_string(announced) +
                         " peers announced: peak " + kb::fixed(static_cast<double>(r->peak_kib) / 1024.0, 1) +
                         " MiB, " + std::to_string(r->views) + " views, at most " + std::to_string(r->most_peers) +
                         " peers kept");
        }
    }
    // A list is empty when all its runs failed or none were asked for. There is no median to take
    // then, so the row carries dashes.
    if (idle_mib.empty() || flood_mib.empty()) {
        kb::print_row({"worker peak memory viewing an edge with " + std::to_string(peers) + " peers, MiB", "-", "-",
                       "-", "<= idle + 8", "MISSED"});
        return 1;
    }
    const double idle = kb::median(idle_mib), flood = kb::median(flood_mib);
    // The limit is a difference, not a ratio: with idle at 20.0 MiB, 27.5 passes and 28.5 does
    // not.
    const bool met = !faults && flood <= idle + 8.0;
    kb::progress("idle " + kb::listed(idle_mib, 1) + " MiB, " + std::to_string(peers) + " peers " +
                 kb::listed(flood_mib, 1) + " MiB");
    kb::print_row({"worker peak memory viewing an edge with " + std::to_string(peers) + " peers (vs none), MiB",
                   kb::fixed(flood, 1), kb::fixed(idle, 1), "+" + kb::fixed(flood - idle, 1), "<= idle + 8",
                   kb::verdict(met)});
    return met ? 0 : 1;
}
