// The window figures, Kestrune against a bare ImGui window built the same way,
// both under one private Xvfb, runs alternating between the two programs:
// start to first frame shown, CPU of the idle window at the frame cap, its
// peak memory; then Kestrune alone: peak memory while an edge floods it, and
// how long closing the window takes while an edge runs.
#include <openssl/x509.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fake_edge_setup.hpp"
#include "options.hpp"
#include "proc_stats.hpp"
#include "report.hpp"
#include "tls_server.hpp"
#include "wait.hpp"
#include "window_session.hpp"

namespace kb = kestrune_bench;
namespace kt = kestrune_test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

namespace {

constexpr double kib_per_mib = 1024.0;

struct Setup {
    const kt::XvfbSession& x;
    kb::WindowProgram kestrune;
    kb::WindowProgram bare;
    fs::path fake_edge;
    std::chrono::milliseconds warmup;
    std::chrono::milliseconds idle;
};

struct IdleRun {
    double cpu_per_second = 0;
    double peak_kib = 0;
};

void sleep_for(std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// The session's first frame, in milliseconds after the launch; says why when there is none.
std::optional<double> first_frame(kb::WindowSession& w, const std::string& name) {
    const auto first = w.wait_first_frame(30s);
    if (!first)
        kb::progress(name + ": no first frame" + (w.probe().ok() ? "" : " (cannot open the display)") + ": " +
                     w.app().stderr_text());
    return first;
}

// Launch, first frame, a quiet spell, then CPU over the idle time and the peak RSS.
std::optional<IdleRun> idle_run(const Setup& s, const kb::WindowProgram& program) {
    kb::WindowSession w(s.x, program);
    const auto first = first_frame(w, program.name);
    if (!first) return std::nullopt;
    sleep_for(s.warmup);
    const auto c0 = kb::cpu_seconds(w.pid());
    const auto t0 = clock_type::now();
    sleep_for(s.idle);
    const auto c1 = kb::cpu_seconds(w.pid());
    const double elapsed = seconds_since(t0);
    const auto peak = kb::status_kib(w.pid(), "VmHWM");
    if (!c0 || !c1 || !peak) return std::nullopt;
    if (!w.close(std::nullopt, 10s)) kb::progress(program.name + ": did not close within 10 s");
    return IdleRun{(*c1 - *c0) / elapsed, static_cast<double>(*peak)};
}

struct FirstFrame {
    double shown_ms = 0;  // the window mapped
    double frame_ms = 0;  // its first frame's pixels on the screen
};

// Launch, first frame, close at once.
std::optional<FirstFrame> first_frame_run(const Setup& s, const kb::WindowProgram& program) {
    kb::WindowSession w(s.x, program);
    const auto first = first_frame(w, program.name);
    if (!first) return std::nullopt;
    if (!w.close(std::nullopt, 10s)) kb::progress(program.name + ": did not close within 10 s");
    return FirstFrame{w.shown_ms(), *first};
}

// The fake edge as ./edge in `dir`, with its script.
std::function<void(const fs::path&)> edge_with_script(const fs::path& fake_edge, const std::string& script) {
    return [fake_edge, script](const fs::path& dir) {
        fs::copy_file(fake_edge, dir / "edge");
        std::ofstream(dir / "fake-edge.script", std::ios::binary) << script;
    };
}

struct FloodRun {
    double idle_peak_kib = 0;
    double peak_kib = 0;
    double rss_after_kib = 0;
    double seconds = 0;  // from the click until the window shows Stopped again
};

// Kestrune with an edge that prints `script` and exits: the peak RSS before
// Start, and after the window has taken in everything and shows Start again.
std::optional<FloodRun> flood_run(const Setup& s, const std::string& script, std::chrono::seconds limit) {
    kb::WindowSession w(s.x, s.kestrune, edge_with_script(s.fake_edge, script));
    if (!first_frame(w, "kestrune")) return std::nullopt;
    sleep_for(s.warmup);
    const auto start_look = w.button_text_pixels();
    const auto idle_peak = kb::status_kib(w.pid(), "VmHWM");
    if (!start_look || !idle_peak || !w.click_button()) {
        kb::progress("flood: no Start button");
        return std::nullopt;
    }
    const auto clicked = clock_type::now();
    const bool pumped = kt::eventually(
        [&] { return w.app().stdout_text().find("no more lines from n2n") != std::string::npos; }, limit, 100ms);
    // Stopped again: the button shows Start, so every message has been taken.
    const bool caught_up = pumped && kt::eventually([&] { return w.button_text_pixels() == start_look; }, limit, 100ms);
    const double took = seconds_since(clicked);
    const auto peak = kb::status_kib(w.pid(), "VmHWM");
    const auto rss = kb::status_kib(w.pid(), "VmRSS");
    if (!caught_up || !peak || !rss) {
        kb::progress("flood: the window did not return to Stopped within " + std::to_string(limit.count()) + " s");
        return std::nullopt;
    }
    if (!w.close(std::nullopt, 10s)) kb::progress("flood: did not close within 10 s");
    return FloodRun{static_cast<double>(*idle_peak), static_cast<double>(*peak), static_cast<double>(*rss), took};
}

// Kestrune with a running edge: milliseconds from the close request until
// Kestrune and the edge are both gone.
std::optional<double> close_run(const Setup& s) {
    kb::WindowSession w(s.x, s.kestrune, edge_with_script(s.fake_edge, "out edge running\\n\nhang\n"));
    if (!first_frame(w, "kestrune")) return std::nullopt;
    sleep_for(s.warmup);
    if (!w.click_button()) return std::nullopt;
    std::optional<pid_t> edge;
    kt::eventually(
        [&] {
            const auto edges = kt::launched_edges(w.dir());
            if (!edges.empty()) edge = edges.back();
            return edge.has_value();
        },
        10s, 10ms);
    if (!edge || !kt::process_running(*edge)) {
        kb::progress("close: the edge did not start");
        return std::nullopt;
    }
    sleep_for(300ms);  // the window shows Running
    return w.close(edge, 10s);
}

// The local server's CA, trusted next to the machine's own roots: the
// system's hashed roots folder stays as on a user's machine, and a folder of
// our own, added to SSL_CERT_DIR, holds the test CA. Returns the value for
// SSL_CERT_DIR.
std::string trust_test_ca_beside_system_roots(const fs::path& dir) {
    const fs::path folder = kt::write_test_ca_folder(dir / "roots");
    const char* system_dir = std::getenv(X509_get_default_cert_dir_env());
    return std::string(system_dir ? system_dir : X509_get_default_cert_dir()) + ":" + folder.string();
}

kb::Row ratio_row(const std::string& figure, const std::vector<double>& k, const std::vector<double>& ref,
                  int decimals, double goal, const std::string& goal_text) {
    const double mk = kb::median(k), mr = kb::median(ref);
    const double ratio = mr > 0 ? mk / mr : 0.0;
    return {figure, kb::fixed(mk, decimals), kb::fixed(mr, decimals), kb::fixed(ratio, 3), goal_text,
            kb::verdict(ratio <= goal)};
}

kb::Row flood_row(const std::string& figure, const std::vector<FloodRun>& runs, double budget_mib) {
    std::vector<double> peaks, idles, grown;
    for (const auto& r : runs) {
        peaks.push_back(r.peak_kib / kib_per_mib);
        idles.push_back(r.idle_peak_kib / kib_per_mib);
        grown.push_back((r.peak_kib - r.idle_peak_kib) / kib_per_mib);
    }
    const double mp = kb::median(peaks), mi = kb::median(idles);
    return {figure, kb::fixed(mp, 1), kb::fixed(mi, 1), kb::fixed(mi > 0 ? mp / mi : 0.0, 3),
            "<= idle + " + kb::fixed(budget_mib, 0) + " MiB (+" + kb::fixed(kb::median(grown), 1) + ")",
            kb::verdict(kb::median(grown) <= budget_mib)};
}

// Runs `measure` for both programs, `runs` times each, alternating which goes first.
template <typename Measure>
bool alternate(const Setup& s, int runs, Measure measure) {
    bool complete = true;
    for (int i = 0; i < runs; ++i) {
        const bool kestrune_first = i % 2 == 0;
        for (int turn = 0; turn < 2; ++turn) {
            const bool is_kestrune = (turn == 0) == kestrune_first;
            complete = measure(i, is_kestrune ? s.kestrune : s.bare, is_kestrune) && complete;
        }
    }
    return complete;
}

bool first_frame_figure(const Setup& s, int runs) {
    // One unrecorded run each: the page cache holds both programs and the fonts.
    (void)first_frame_run(s, s.kestrune);
    (void)first_frame_run(s, s.bare);
    std::vector<double> k, b, shown_k, shown_b;
    const bool complete = alternate(s, runs, [&](int, const kb::WindowProgram& program, bool is_kestrune) {
        const auto r = first_frame_run(s, program);
        if (!r) return false;
        (is_kestrune ? k : b).push_back(r->frame_ms);
        (is_kestrune ? shown_k : shown_b).push_back(r->shown_ms);
        return true;
    });
    kb::progress("first frame, ms: kestrune " + kb::listed(k, 1) + ", bare " + kb::listed(b, 1));
    kb::progress("window mapped, median ms: kestrune " + kb::fixed(kb::median(shown_k), 1) + ", bare " +
                 kb::fixed(kb::median(shown_b), 1));
    if (k.empty() || b.empty()) return false;
    kb::print_row(ratio_row("start to first frame shown, ms", k, b, 1, 1.15, "ratio <= 1.15"));
    return complete;
}

bool idle_figures(const Setup& s, int runs) {
    std::vector<double> cpu_k, cpu_b, rss_k, rss_b;
    const bool complete = alternate(s, runs, [&](int i, const kb::WindowProgram& program, bool is_kestrune) {
        const auto r = idle_run(s, program);
        if (!r) return false;
        (is_kestrune ? cpu_k : cpu_b).push_back(r->cpu_per_second);
        (is_kestrune ? rss_k : rss_b).push_back(r->peak_kib / kib_per_mib);
        kb::progress("idle run " + std::to_string(i + 1) + " " + program.name + ": cpu " +
                     kb::fixed(r->cpu_per_second, 3) + " s/s, peak " + kb::fixed(r->peak_kib / kib_per_mib, 1) +
                     " MiB");
        return true;
    });
    if (cpu_k.empty() || cpu_b.empty()) {
        kb::progress("no idle run completed");
        return false;
    }
    kb::print_row(ratio_row("CPU of the idle window, cpu-s/s", cpu_k, cpu_b, 3, 1.10, "ratio <= 1.10"));
    kb::print_row(ratio_row("peak RSS of the idle window, MiB", rss_k, rss_b, 1, 1.25, "ratio <= 1.25"));
    return complete;
}

bool memory_figures(const Setup& s, long flood_lines, long long_line_kib, int runs) {
    const std::string lines_script = "lines " + std::to_string(flood_lines) +
                                     " 12/Mar/2024 10:00:00 [edge_utils.c:2417] flood line number \nexit 0\n";
    const std::string long_line_script =
        "repeat " + std::to_string(long_line_kib) + " " + std::string(1024, 'x') + "\nexit 0\n";
    const std::string long_line_mib = kb::fixed(static_cast<double>(long_line_kib) / 1024, 0);
    bool complete = true;
    for (const auto& [what, script, label] :
         {std::tuple{"lines", lines_script, "peak RSS after " + std::to_string(flood_lines) + " lines, MiB"},
          std::tuple{"long line", long_line_script, "peak RSS after a " + long_line_mib + " MiB line without LF, MiB"}}) {
        std::vector<FloodRun> got;
        for (int i = 0; i < runs; ++i) {
            const auto r = flood_run(s, script, 300s);
            if (!r) {
                complete = false;
                continue;
            }
            got.push_back(*r);
            kb::progress(std::string(what) + " run " + std::to_string(i + 1) + ": idle peak " +
                         kb::fixed(r->idle_peak_kib / kib_per_mib, 1) + " MiB, peak " +
                         kb::fixed(r->peak_kib / kib_per_mib, 1) + " MiB, RSS after " +
                         kb::fixed(r->rss_after_kib / kib_per_mib, 1) + " MiB, window back at Stopped after " +
                         kb::fixed(r->seconds, 1) + " s");
        }
        if (!got.empty()) kb::print_row(flood_row(label, got, 16.0));
    }
    return complete;
}

bool close_figure(const Setup& s, int runs) {
    bool complete = true;
    std::vector<double> closes;
    for (int i = 0; i < runs; ++i) {
        if (const auto ms = close_run(s)) {
            closes.push_back(*ms);
            kb::progress("close run " + std::to_string(i + 1) + ": " + kb::fixed(*ms, 1) + " ms");
        } else {
            complete = false;
        }
    }
    if (closes.empty()) return false;
    const double m = kb::median(closes);
    kb::print_row({"window closed with a running edge until both are gone, ms", kb::fixed(m, 1), "-", "-",
                   "median < 300 ms", kb::verdict(m < 300.0)});
    return complete;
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
    kt::TempDir work("kestrune-bench");
    // The update check gets its answer from a local server, as from the real endpoint.
    const kt::TlsServer server({kt::TlsServer::Certificate::Localhost, kt::TlsServer::Reply{200, R"({"version":"0.1.0"})"}});
    const std::map<std::string, std::optional<std::string>> env{
        {"TERM", std::nullopt},
        {"NO_COLOR", "1"},
        {"KESTRUNE_TEST_KEY", "benchkeyx"},
        {"KESTRUNE_TEST_SUPERNODE", "supernode.bench.invalid:10090"},
        {"KESTRUNE_TEST_UPDATE_URL", server.url()},
        {"SSL_CERT_DIR", trust_test_ca_beside_system_roots(work.path())},
    };
    const Setup s{x,
                  {"kestrune", fs::absolute(options.text("kestrune")), "Kestrune System", env},
                  {"bare", fs::absolute(options.text("bare")), "Bare ImGui window", env},
                  fs::absolute(options.text("fake-edge")),
                  std::chrono::milliseconds(static_cast<long>(options.real("warmup-s", 2.0) * 1000)),
                  std::chrono::milliseconds(static_cast<long>(options.real("idle-s", 5.0) * 1000))};

    const std::string sections = options.text_or("sections", "frame,idle,memory,close");
    const auto wanted = [&](const std::string& name) { return sections.find(name) != std::string::npos; };
    bool complete = true;
    if (wanted("frame"))
        complete = first_frame_figure(s, static_cast<int>(options.number("frame-runs", 21))) && complete;
    if (wanted("idle")) complete = idle_figures(s, static_cast<int>(options.number("runs", 7))) && complete;
    if (wanted("memory"))
        complete = memory_figures(s, options.number("flood-lines", 1000000), options.number("long-line-kib", 100 * 1024),
                                  static_cast<int>(options.number("memory-runs", 3))) &&
                   complete;
    if (wanted("close")) complete = close_figure(s, static_cast<int>(options.number("close-runs", 7))) && complete;
    return complete ? 0 : 1;
}
