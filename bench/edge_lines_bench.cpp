// Edge output forwarded: lines per second from a flooding edge through the
// worker (launch, output pump, ToMain channel) whose reports another thread
// drains, either at once or one per frame as the window takes them, against
// a plain blocking read-and-split loop on the same kind of pipe fed by the
// same edge. The order of the three rotates from run to run; medians.
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <variant>

#include "fixtures/edge/fake_edge_setup.hpp"
#include "options.hpp"
#include "plain_reader.hpp"
#include "report.hpp"
#include "messages/channels.hpp"
#include "worker_thread/edge/output_pump.hpp"
#include "worker_thread/run.hpp"

namespace kb = kestrune_bench;
namespace wt = kestrune_gui::worker_thread;
namespace ch = kestrune_gui::channel;
namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

namespace {

constexpr auto frame = std::chrono::milliseconds(16);

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// A fresh working directory holding the fake edge as ./edge and its script;
// the process works in it while the object lives.
class EdgeDir {
public:
    EdgeDir(const fs::path& fake_edge, const std::string& script) {
        std::random_device random;
        dir_ = fs::temp_directory_path() / ("kestrune-bench-lines-" + std::to_string(random()));
        fs::create_directory(dir_);
        fs::copy_file(fake_edge, dir_ / "edge");
        std::ofstream(dir_ / "fake-edge.script", std::ios::binary) << script;
        previous_ = fs::current_path();
        fs::current_path(dir_);
    }
    ~EdgeDir() {
        std::error_code ignored;
        fs::current_path(previous_, ignored);
        fs::remove_all(dir_, ignored);
    }
    EdgeDir(const EdgeDir&) = delete;
    EdgeDir& operator=(const EdgeDir&) = delete;

    // The fake's launch records pile up otherwise.
    void clear_records() const {
        for (const auto& entry : fs::directory_iterator(dir_))
            if (entry.path().filename().string().starts_with("fake-edge-") && entry.path().extension() == ".record")
                fs::remove(entry.path());
    }

    // The edge launched last, from the record the fake writes as it starts.
    std::optional<pid_t> launched_edge() const {
        const auto edges = kestrune_test::launched_edges(dir_);
        if (edges.empty()) return std::nullopt;
        return edges.back();
    }

private:
    fs::path dir_, previous_;
};

// A pidfd, closed at the end.
struct ProcessWatch {
    int fd = -1;
    ~ProcessWatch() {
        if (fd >= 0) ::close(fd);
    }
    // Waits up to `timeout` for the process to end; true once it has.
    bool ended(std::chrono::milliseconds timeout) const {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, static_cast<int>(timeout.count())) == 1;
    }
};

// CPU time of this process (all threads) so far, in seconds.
double own_cpu_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct PumpRun {
    double seconds = 0;
    double cpu_seconds = 0;
    std::size_t lines = 0;  // taken by the drain or overwritten unread
    std::uint64_t lost = 0;
};

// The worker as start-up runs it; this thread drains its reports.
// `frame_paced`: the drain takes one message per frame as the window does,
// and the flood counts as forwarded once the edge has written all of it and
// exited (what is left is at most a pipe's worth); otherwise the drain takes
// everything as soon as it can, and the flood ends with N2NStopped.
std::optional<PumpRun> pump_run(bool frame_paced, const EdgeDir& dir) {
    auto [to_worker, commands] = ch::make_channel<wt::ToWorker>(wt::channel_capacity);
    auto [reports, from_worker] = ch::make_channel<wt::ToMain>(wt::channel_capacity);
    std::thread worker(wt::run, std::move(commands), std::move(reports));
    PumpRun got;
    const double cpu_start = own_cpu_seconds();
    const auto start = clock_type::now();
    (void)to_worker.send(wt::ToWorker::StartN2N{{"sn.example:10090", "harborguild", "benchkeyx", false, ""}});
    bool stopped = false, started = false;
    std::optional<clock_type::time_point> edge_ended;
    ProcessWatch edge;
    if (frame_paced) {
        // The fake writes its record before its first line.
        std::optional<pid_t> pid;
        const auto give_up = clock_type::now() + std::chrono::seconds(10);
        while (!(pid = dir.launched_edge()) && clock_type::now() < give_up)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        if (pid) edge.fd = static_cast<int>(::syscall(SYS_pidfd_open, *pid, 0));
        if (edge.fd < 0) edge_ended = clock_type::now();  // already gone
    }
    while (!stopped) {
        auto r = from_worker.try_recv();
        if (auto* m = std::get_if<wt::ToMain>(&r)) {
            if (std::holds_alternative<wt::ToMain::OutputLine>(m->value)) ++got.lines;
            started = started || std::holds_alternative<wt::ToMain::N2NStarted>(m->value);
            stopped = std::holds_alternative<wt::ToMain::N2NStopped>(m->value);
        } else if (auto* lag = std::get_if<ch::Lagged>(&r)) {
            got.lost += lag->lost;
        } else if (std::holds_alternative<ch::Closed>(r)) {
            break;
        } else if (!frame_paced || edge_ended) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        if (frame_paced && !edge_ended) {
            if (edge.ended(frame)) edge_ended = clock_type::now();
        }
    }
    got.seconds = std::chrono::duration<double>((edge_ended ? *edge_ended : clock_type::now()) - start).count();
    got.cpu_seconds = own_cpu_seconds() - cpu_start;
    // Lines overwritten unread went through the channel all the same.
    got.lines += static_cast<std::size_t>(got.lost);
    (void)to_worker.send(wt::ToWorker::Shutdown{});
    worker.join();
    if (!started || !stopped) return std::nullopt;
    return got;
}

struct Rate {
    double lines_per_second = 0;
    double cpu_per_second = 0;  // of this process: the pump and the drain, or the plain loop
};

enum class Variant { Pump, PacedPump, Plain };

std::optional<Rate> measure(Variant variant, long lines, const EdgeDir& dir) {
    if (variant == Variant::Plain) {
        const double cpu_start = own_cpu_seconds();
        const auto start = clock_type::now();
        const auto r = kb::read_edge_plainly(wt::output_read_buffer_size);
        const double took = seconds_since(start);
        if (!r || r->lines != static_cast<std::size_t>(lines)) {
            kb::progress("plain run: " + (r ? std::to_string(r->lines) + " lines" : std::string("failed")));
            return std::nullopt;
        }
        return Rate{static_cast<double>(r->lines) / took, (own_cpu_seconds() - cpu_start) / took};
    }
    const auto r = pump_run(variant == Variant::PacedPump, dir);
    if (!r || r->lines != static_cast<std::size_t>(lines)) {
        kb::progress("pump run: " + (r ? std::to_string(r->lines) + " lines of " + std::to_string(lines)
                                       : std::string("no N2NStarted or N2NStopped")));
        return std::nullopt;
    }
    return Rate{static_cast<double>(r->lines) / r->seconds, r->cpu_seconds / r->seconds};
}

}  // namespace

int main(int argc, char** argv) {
    const kb::Options options(argc, argv);
    const long lines = options.number("lines", 1000000);
    const int runs = static_cast<int>(options.number("runs", 7));
    // Lines about as long as the edge's own log lines.
    const std::string script =
        "lines " + std::to_string(lines) + " 12/Mar/2024 10:00:00 [edge_utils.c:2417] flood line number \nexit 0\n";
    const EdgeDir dir(options.text("fake-edge"), script);

    const std::array<Variant, 3> variants{Variant::Pump, Variant::PacedPump, Variant::Plain};
    const std::array<const char*, 3> names{"pump, drained at once ", "pump, one per frame   ",
                                           "plain read-and-split  "};
    std::array<std::vector<double>, 3> rates;
    bool complete = true;
    for (int i = -1; i < runs; ++i) {  // run 0 warms the caches and is not counted
        for (std::size_t turn = 0; turn < variants.size(); ++turn) {
            // The order rotates from run to run.
            const std::size_t v = (turn + static_cast<std::size_t>(i + 1)) % variants.size();
            const auto r = measure(variants[v], lines, dir);
            dir.clear_records();
            if (!r) {
                complete = false;
                continue;
            }
            if (i < 0) continue;
            rates[v].push_back(r->lines_per_second / 1e6);
            kb::progress("lines run " + std::to_string(i + 1) + " " + names[v] +
                         kb::fixed(r->lines_per_second / 1e6, 3) + " M lines/s, cpu " +
                         kb::fixed(r->cpu_per_second, 2) + " s/s");
        }
    }
    if (rates[0].empty() || rates[1].empty() || rates[2].empty()) return 1;
    const double plain = kb::median(rates[2]);
    // As Kestrune runs: the window takes one report per frame.
    const double paced = kb::median(rates[1]);
    kb::print_row({"edge lines forwarded, window taking one report per frame, M lines/s", kb::fixed(paced, 3),
                   kb::fixed(plain, 3), kb::fixed(paced / plain, 3), "ratio >= 0.5",
                   kb::verdict(paced / plain >= 0.5)});
    // A stress case: a receiver that takes every report at once, a third busy
    // thread next to the edge and the pump.
    const double at_once = kb::median(rates[0]);
    kb::print_row({"edge lines forwarded, every report taken at once (stress), M lines/s", kb::fixed(at_once, 3),
                   kb::fixed(plain, 3), kb::fixed(at_once / plain, 3), "ratio >= 0.5",
                   kb::verdict(at_once / plain >= 0.5)});
    return complete ? 0 : 1;
}
