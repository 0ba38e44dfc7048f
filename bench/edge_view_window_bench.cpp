// What the edge view costs the real program, window and worker, with a
// running fake edge whose management port answers, under a private Xvfb:
// its CPU while it views an edge with a few peers and changing counters,
// against the same program with the view turned off (KESTRUNE_TEST_NO_EDGE_VIEW,
// test builds only), runs alternating; and its peak memory viewing an edge
// that announces thousands of peers, against the same program viewing an edge
// with none. Each run checks on the screen that the view was shown, or not.
// CPU is the threads' run time to the nanosecond: at rest the program uses a
// few clock ticks a second, too few to count in ticks.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/edge/fake_edge_setup.hpp"
#include "options.hpp"
#include "proc_stats.hpp"
#include "report.hpp"
#include "fixtures/display/screen_text.hpp"
#include "fixtures/wait.hpp"
#include "window_session.hpp"

namespace kb = kestrune_bench;
namespace kt = kestrune_test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

namespace {

constexpr double kib_per_mib = 1024.0;
// The side panel at its default width, where the view is drawn.
constexpr kt::Area side_panel{0, 0, 200, 690};

struct Setup {
    const kt::XvfbSession& x;
    kb::WindowProgram viewing;
    kb::WindowProgram not_viewing;
    fs::path fake_edge;
    std::chrono::milliseconds warmup;
    std::chrono::milliseconds measured;
};

// The fake edge's management directives, rewritten whole (a new file moved
// over the old one: the fake reads it at each request).
void write_directives(const fs::path& dir, const std::string& text) {
    const auto next = dir / "fake-edge.management.next";
    std::ofstream(next, std::ios::binary) << text;
    fs::rename(next, dir / "fake-edge.management");
}

// A few peers, one of them direct, and a supernode just heard.
std::string few_peers(unsigned long long packets) {
    const std::string p = std::to_string(packets);
    return "last-super 1\n"
           "peer p2p 10.205.226.20/24 alice\n"
           "peer pSp 10.205.226.21/24 bob\n"
           "peer pSp 10.205.226.22/24 carol\n"
           "packets " +
           p + " " + p + " " + std::to_string(packets / 4) + " " + std::to_string(packets / 4) + "\n";
}

// The counters of a busy edge, growing twice a second while the object lives.
class GrowingCounters {
public:
    explicit GrowingCounters(fs::path dir)
        : thread_([dir = std::move(dir)](std::stop_token stop) {
              for (unsigned long long packets = 1000; !stop.stop_requested(); packets += 37) {
                  write_directives(dir, few_peers(packets));
                  std::this_thread::sleep_for(500ms);
              }
          }) {}

private:
    std::jthread thread_;
};

// ./edge prints its address as the real edge does, then answers its port.
void prepare_edge(const fs::path& fake_edge, const fs::path& dir, const std::string& directives) {
    fs::copy_file(fake_edge, dir / "edge");
    std::ofstream(dir / "fake-edge.script", std::ios::binary)
        << "out created local tap device IP: 10.205.226.187, Mask: 255.255.255.0, MAC: 5E:B8:66:0C:E2:37\\n\n"
           "manage\nhang\n";
    write_directives(dir, directives);
}

// First frame, then Start: true once the fake edge runs.
bool start_edge(kb::WindowSession& w, const std::string& name) {
    if (!w.wait_first_frame(30s)) {
        kb::progress(name + ": no first frame: " + w.app().stderr_text());
        return false;
    }
    std::this_thread::sleep_for(500ms);
    if (!w.click_button()) {
        kb::progress(name + ": no Start button");
        return false;
    }
    if (!kt::eventually([&] { return !kt::launched_edges(w.dir()).empty(); }, 10s, 50ms)) {
        kb::progress(name + ": the edge did not start");
        return false;
    }
    return true;
}

// The side panel's text as OCR reads it now.
std::string panel_text(const Setup& s, kb::WindowSession& w) {
    const auto png = w.dir() / "panel.png";
    return s.x.screenshot(w.window(), png) ? kt::read_text(png, w.dir(), side_panel) : std::string();
}

// Waits up to `limit` for the panel to show the view's peer count (or, for
// `shown` false, checks once that it shows nothing of the view). The panel's
// "Peers: N" line as read, or none when that is not what the screen shows.
std::optional<std::string> view_on_screen(const Setup& s, kb::WindowSession& w, bool shown,
                                          std::chrono::seconds limit) {
    const std::regex peers(R"(Peers: ?[^\n]*)");
    std::string text;
    std::smatch m;
    const bool found = kt::eventually(
        [&] {
            text = panel_text(s, w);
            return std::regex_search(text, m, peers);
        },
        shown ? std::chrono::milliseconds(limit) : 0ms, 300ms);
    if (shown && found) return m.str();
    // The status line read, and nothing of the view.
    if (!shown && !found && text.find("Status") != std::string::npos && text.find("Supernode") == std::string::npos &&
        text.find("Address") == std::string::npos)
        return "no view";
    kb::progress(std::string("the panel ") + (shown ? "shows no view" : "shows a view") + ": " + text);
    return std::nullopt;
}

void close_window(kb::WindowSession& w, const std::string& name) {
    if (!w.close(std::nullopt, 10s)) kb::progress(name + ": did not close within 10 s");
}

// Where the program's CPU goes, in CPU seconds: its main (window) thread,
// Mesa's software rasteriser threads, and the rest (the worker among them).
struct CpuParts {
    double window = 0, rasteriser = 0, rest = 0;
};

// What each part took between the two looks, per second of `elapsed`.
CpuParts parts_between(pid_t pid, const std::map<pid_t, std::pair<std::string, double>>& before,
                       const std::map<pid_t, std::pair<std::string, double>>& after, double elapsed) {
    CpuParts parts;
    for (const auto& [tid, now] : after) {
        const auto then = before.find(tid);
        const double used = (now.second - (then == before.end() ? 0.0 : then->second.second)) / elapsed;
        if (tid == pid)
            parts.window += used;
        else if (now.first.starts_with("llvmpipe"))
            parts.rasteriser += used;
        else
            parts.rest += used;
    }
    return parts;
}

struct CpuRun {
    double total = 0;  // CPU seconds per second, the whole program
    CpuParts parts;
};

// The program's CPU while its edge runs, after the warm-up.
std::optional<CpuRun> cpu_run(const Setup& s, bool viewing) {
    const auto& program = viewing ? s.viewing : s.not_viewing;
    kb::WindowSession w(s.x, program, [&](const fs::path& dir) { prepare_edge(s.fake_edge, dir, few_peers(1000)); });
    const GrowingCounters counters(w.dir());
    if (!start_edge(w, program.name)) return std::nullopt;
    std::this_thread::sleep_for(s.warmup);
    const auto threads0 = kb::thread_run_times(w.pid());
    const auto t0 = clock_type::now();
    std::this_thread::sleep_for(s.measured);
    const auto threads1 = kb::thread_run_times(w.pid());
    const double elapsed = std::chrono::duration<double>(clock_type::now() - t0).count();
    if (threads0.empty() || threads1.empty()) return std::nullopt;
    // The figure adds up the threads' own run times: a thread that ended in
    // between would be missed, so such a run does not count.
    for (const auto& [tid, thread] : threads0)
        if (!threads1.contains(tid)) {
            kb::progress(program.name + ": thread " + thread.first + " ended while measured; run not counted");
            return std::nullopt;
        }
    if (!view_on_screen(s, w, viewing, 10s)) return std::nullopt;
    close_window(w, program.name);
    const CpuParts parts = parts_between(w.pid(), threads0, threads1, elapsed);
    return CpuRun{parts.window + parts.rasteriser + parts.rest, parts};
}

struct MemoryRun {
    double peak_kib = 0;
    std::string peers_line;
};

// Peak RSS of the viewing program once its panel shows the view of an edge
// announcing `peers` and a few more polls have come.
std::optional<MemoryRun> memory_run(const Setup& s, long peers, std::chrono::milliseconds settle) {
    const std::string directives = "last-super 1\n" + (peers > 0 ? "peers " + std::to_string(peers) + "\n" : "");
    kb::WindowSession w(s.x, s.viewing, [&](const fs::path& dir) { prepare_edge(s.fake_edge, dir, directives); });
    if (!start_edge(w, s.viewing.name)) return std::nullopt;
    const auto line = view_on_screen(s, w, true, 30s);
    if (!line) return std::nullopt;
    std::this_thread::sleep_for(settle);
    const auto peak = kb::status_kib(w.pid(), "VmHWM");
    if (!peak) return std::nullopt;
    close_window(w, s.viewing.name);
    return MemoryRun{static_cast<double>(*peak), *line};
}

std::string parts_text(const std::vector<CpuParts>& parts) {
    std::vector<double> window, rasteriser, rest;
    for (const auto& p : parts) {
        window.push_back(p.window);
        rasteriser.push_back(p.rasteriser);
        rest.push_back(p.rest);
    }
    return "window thread " + kb::fixed(kb::median(window), 4) + ", rasteriser " +
           kb::fixed(kb::median(rasteriser), 4) + ", other threads " + kb::fixed(kb::median(rest), 4);
}

bool cpu_figure(const Setup& s, int runs) {
    std::vector<double> with, without, pair_ratios;
    std::vector<CpuParts> parts_with, parts_without;
    bool complete = true;
    for (int i = 0; i < runs; ++i) {
        // Alternating which goes first, so that a change of the machine's load hits both alike.
        std::optional<double> pair[2];
        for (const bool viewing : i % 2 == 0 ? std::vector{true, false} : std::vector{false, true}) {
            const auto r = cpu_run(s, viewing);
            if (!r) {
                complete = false;
                continue;
            }
            pair[viewing] = r->total;
            (viewing ? with : without).push_back(r->total);
            (viewing ? parts_with : parts_without).push_back(r->parts);
            kb::progress("cpu run " + std::to_string(i + 1) + (viewing ? " with" : " without") +
                         " the view: " + kb::fixed(r->total, 4) + " cpu-s/s (" + parts_text({r->parts}) + ")");
        }
        if (pair[0] && pair[1] && *pair[0] > 0) pair_ratios.push_back(*pair[1] / *pair[0]);
    }
    kb::progress("cpu-s/s with the view " + kb::listed(with, 4) + ", without " + kb::listed(without, 4) +
                 "; ratio of each pair " + kb::listed(pair_ratios, 3) + ", median " +
                 kb::fixed(kb::median(pair_ratios), 3));
    kb::progress("medians with the view: " + parts_text(parts_with) + "; without: " + parts_text(parts_without));
    if (with.empty() || without.empty()) return false;
    const double mw = kb::median(with), mo = kb::median(without);
    const double ratio = mo > 0 ? mw / mo : 0.0;
    kb::print_row({"CPU of the window viewing a running edge (vs view off), cpu-s/s", kb::fixed(mw, 4),
                   kb::fixed(mo, 4), kb::fixed(ratio, 3), "ratio <= 1.05", kb::verdict(complete && ratio <= 1.05)});
    return complete;
}

bool memory_figure(const Setup& s, long peers, int runs, std::chrono::milliseconds settle) {
    std::vector<double> idle_mib, flood_mib;
    bool complete = true;
    for (int i = 0; i < runs; ++i) {
        for (const long announced : i % 2 == 0 ? std::vector{0L, peers} : std::vector{peers, 0L}) {
            const auto r = memory_run(s, announced, settle);
            if (!r) {
                complete = false;
                continue;
            }
            (announced ? flood_mib : idle_mib).push_back(r->peak_kib / kib_per_mib);
            kb::progress("memory run " + std::to_string(i + 1) + ", " + std::to_string(announced) +
                         " peers announced: peak " + kb::fixed(r->peak_kib / kib_per_mib, 1) + " MiB, panel shows \"" +
                         r->peers_line + "\"");
        }
    }
    const std::string figure =
        "peak RSS of the window viewing an edge with " + std::to_string(peers) + " peers (vs none), MiB";
    if (idle_mib.empty() || flood_mib.empty()) {
        kb::print_row({figure, "-", "-", "-", "<= idle + 8", "MISSED"});
        return false;
    }
    const double idle = kb::median(idle_mib), flood = kb::median(flood_mib);
    kb::progress("peak MiB with no peers " + kb::listed(idle_mib, 1) + ", with " + std::to_string(peers) + " " +
                 kb::listed(flood_mib, 1));
    kb::print_row({figure, kb::fixed(flood, 1), kb::fixed(idle, 1), "+" + kb::fixed(flood - idle, 1), "<= idle + 8",
                   kb::verdict(complete && flood <= idle + 8.0)});
    return complete;
}

std::chrono::milliseconds seconds_option(const kb::Options& options, const std::string& name, double fallback) {
    return std::chrono::milliseconds(static_cast<long>(options.real(name, fallback) * 1000));
}

}  // namespace

int main(int argc, char** argv) {
    // A reader of our output that goes away must not kill us before the
    // programs and the X server we started are gone.
    std::signal(SIGPIPE, SIG_IGN);
    const kb::Options options(argc, argv);
    kt::XvfbSession x(1280, 800);
    if (!x.ok()) {
        kb::progress("cannot start Xvfb");
        return 1;
    }
    std::map<std::string, std::optional<std::string>> env{
        {"TERM", std::nullopt},
        {"NO_COLOR", "1"},
        {"KESTRUNE_TEST_KEY", "benchkeyx"},
        {"KESTRUNE_TEST_SUPERNODE", "supernode.bench.invalid:10090"},
        {"KESTRUNE_TEST_NO_EDGE_VIEW", std::nullopt},
    };
    const fs::path app = fs::absolute(options.text("kestrune"));
    kb::WindowProgram viewing{"kestrune", app, "Kestrune System", env};
    env["KESTRUNE_TEST_NO_EDGE_VIEW"] = "1";
    kb::WindowProgram not_viewing{"kestrune, view off", app, "Kestrune System", env};
    const Setup s{x,
                  std::move(viewing),
                  std::move(not_viewing),
                  fs::absolute(options.text("fake-edge")),
                  seconds_option(options, "warmup-s", 2.0),
                  seconds_option(options, "cpu-s", 5.0)};

    const bool cpu = cpu_figure(s, static_cast<int>(options.number("cpu-runs", 7)));
    const bool memory =
        memory_figure(s, options.number("peers", 5000), static_cast<int>(options.number("memory-runs", 3)),
                      seconds_option(options, "settle-s", 3.0));
    return cpu && memory ? 0 : 1;
}
