// The window figures, Kestrune against a bare ImGui window built the same way,
// both under one private Xvfb, runs alternating between the two programs:
// start to first frame shown; CPU of the window at rest (edge stopped, a
// running edge whose view does not change, one whose two peers' ages change
// every second) against the bare window at the full rate, from the threads'
// run times, with the frames it presented meanwhile; its peak memory; Kestrune against itself drawing
// at the full rate at all times (as it did before it could rest): a report
// and a click at rest to their first pixels, edge lines forwarded;
// then Kestrune alone: peak memory while an edge floods it, and how long
// closing the window takes while an edge runs.
#include <fcntl.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/edge/fake_edge_setup.hpp"
#include "options.hpp"
#include "proc_stats.hpp"
#include "report.hpp"
#include "fixtures/network/tls_server.hpp"
#include "fixtures/wait.hpp"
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
    kb::WindowProgram full_rate;  // the same program at the full rate at all times, as before it could rest
    kb::WindowProgram bare;
    fs::path fake_edge;
    std::chrono::milliseconds warmup;
    std::chrono::milliseconds idle;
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

// The file, in the session's working directory, where the test program
// tallies its frames: a 'P' for each one presented.
constexpr const char* frame_tally = "frames";

std::size_t frames_presented(const kb::WindowSession& w) {
    const std::string marks = kt::read_file(w.dir() / frame_tally);
    return static_cast<std::size_t>(std::count(marks.begin(), marks.end(), 'P'));
}

// The side panel's right edge at its default width (one pixel a point under Xvfb).
constexpr int side_panel_edge_x = 200;

// What a window at rest is given to show.
enum class RestScene { Bare, Stopped, ViewUnchanged, PeersAgeing };

struct IdleRun {
    double cpu_per_second = 0;
    double peak_kib = 0;
    std::size_t presented = 0;  // frames presented while measured
};

// The fake edge as ./edge in `dir`, answering its management port as `directives` say.
void managed_edge(const fs::path& fake_edge, const fs::path& dir, const std::string& directives) {
    fs::copy_file(fake_edge, dir / "edge");
    std::ofstream(dir / "fake-edge.script", std::ios::binary) << "manage\nhang\n";
    std::ofstream(dir / "fake-edge.management", std::ios::binary) << directives;
}

// Launch, first frame (for the edge scenes also Start), a quiet spell, then
// the CPU of all threads over the idle time, the frames presented in it and
// the peak RSS.
std::optional<IdleRun> idle_run(const Setup& s, const kb::WindowProgram& program, RestScene scene) {
    const bool edge = scene == RestScene::ViewUnchanged || scene == RestScene::PeersAgeing;
    // Two peers last seen when the edge started: their ages change every second.
    const std::string directives = scene == RestScene::PeersAgeing ? "last-super 1\n"
                                                                     "peer p2p 10.205.226.20/24 alice\n"
                                                                     "peer pSp 10.205.226.21/24 bob\n"
                                                                   : "last-super 1\n";
    kb::WindowSession w(s.x, program, [&](const fs::path& dir) {
        if (edge) managed_edge(s.fake_edge, dir, directives);
    });
    const auto first = first_frame(w, program.name);
    if (!first) return std::nullopt;
    if (edge) {
        sleep_for(500ms);
        if (!w.click_button() || !kt::eventually([&] { return !kt::launched_edges(w.dir()).empty(); }, 10s, 50ms)) {
            kb::progress(program.name + ": the edge did not start");
            return std::nullopt;
        }
        // The side panel's edge dragged out, so that the peers' ages are in view.
        if (scene == RestScene::PeersAgeing && !w.probe().drag(w.window(), side_panel_edge_x, 300, 700, 300)) {
            kb::progress(program.name + ": could not widen the side panel");
            return std::nullopt;
        }
        w.probe().move_pointer(w.window(), 1000, 500);
    }
    sleep_for(s.warmup);
    const bool tallied = scene != RestScene::Bare;
    const std::size_t presented0 = tallied ? frames_presented(w) : 0;
    const auto threads0 = kb::thread_run_times(w.pid());
    const auto t0 = clock_type::now();
    sleep_for(s.idle);
    const auto threads1 = kb::thread_run_times(w.pid());
    const double elapsed = seconds_since(t0);
    const std::size_t presented1 = tallied ? frames_presented(w) : 0;
    const auto peak = kb::status_kib(w.pid(), "VmHWM");
    if (threads0.empty() || threads1.empty() || !peak) return std::nullopt;
    // The threads' own run times: a thread that ended in between would be missed.
    for (const auto& [tid, thread] : threads0)
        if (!threads1.contains(tid)) {
            kb::progress(program.name + ": thread " + thread.first + " ended while measured; run not counted");
            return std::nullopt;
        }
    double used = 0;
    for (const auto& [tid, thread] : threads1) {
        const auto then = threads0.find(tid);
        used += thread.second - (then == threads0.end() ? 0.0 : then->second.second);
    }
    if (!w.close(std::nullopt, 10s)) kb::progress(program.name + ": did not close within 10 s");
    return IdleRun{used / elapsed, static_cast<double>(*peak), presented1 - presented0};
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
// Kestrune and the edge are both gone. The edge ends only when asked on its
// management port, as n2n's does: the goodbye is included.
std::optional<double> close_run(const Setup& s) {
    kb::WindowSession w(s.x, s.kestrune,
                        edge_with_script(s.fake_edge, "out edge running\\n\nignore-term\nmanage\nhang\n"));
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

// Long enough for the window to be at rest (past its quiet time), and out of
// step with its frames at rest.
void rest(std::mt19937& random) { sleep_for(std::chrono::milliseconds(900 + random() % 250)); }

// The pipe the fake edge relays lines from, in the session's working directory.
constexpr const char* relay_pipe = "edge-lines";

// Milliseconds from `since` until the area's pixels differ from `before`; none within 5 s.
std::optional<double> until_changed(const kb::WindowSession& w, const kb::Rect& area, const kb::Pixels& before,
                                    clock_type::time_point since) {
    while (clock_type::now() - since < 5s) {
        const auto now =
            w.probe().grab(w.window(), area.left, area.top, area.right - area.left + 1, area.bottom - area.top + 1);
        if (now && now->rgb != before.rgb) return seconds_since(since) * 1000;
        sleep_for(1ms);
    }
    return std::nullopt;
}

// A click on the button at rest, the pointer resting there: milliseconds to
// the button's first changed pixels.
std::optional<double> click_at_rest(const kb::WindowSession& w, const kb::Rect& button, std::mt19937& random) {
    rest(random);
    const auto before = w.probe().grab(w.window(), button.left, button.top, button.right - button.left + 1,
                                       button.bottom - button.top + 1);
    if (!before) return std::nullopt;
    const auto clicked = clock_type::now();
    if (!w.probe().click(w.window(), button.centre_x(), button.centre_y())) return std::nullopt;
    return until_changed(w, button, *before, clicked);
}

struct RestRun {
    std::vector<double> report_ms, click_ms;
};

// One session: Start and Stop clicked at rest, and between them lines that
// the edge prints at rest, each timed to its first pixels in the output pane.
std::optional<RestRun> rest_run(const kb::WindowProgram& program, const Setup& s, int cycles, int reports,
                                std::mt19937& random) {
    kb::WindowSession w(s.x, program, [&](const fs::path& dir) {
        edge_with_script(s.fake_edge, std::string("relay ") + relay_pipe + "\n")(dir);
        ::mkfifo((dir / relay_pipe).c_str(), 0600);
    });
    if (!first_frame(w, program.name)) return std::nullopt;
    std::optional<kb::Rect> button;
    if (!kt::eventually([&] { return (button = w.button()).has_value(); }, 10s, 10ms)) return std::nullopt;
    // The pointer rests on the button from now on; the window draws it hovered.
    w.probe().move_pointer(w.window(), button->centre_x(), button->centre_y());
    sleep_for(300ms);
    const auto start_look = w.button_text_pixels();
    // Where each new line of the output pane begins.
    const kb::Rect strip{button->right + 12, 0, button->right + 36, 600};
    RestRun got;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        const auto start = click_at_rest(w, *button, random);
        const bool running = start && kt::eventually(
                                          [&] {
                                              const auto look = w.button_text_pixels();
                                              return look && look != start_look;
                                          },
                                          10s, 10ms);
        if (!running) {
            kb::progress(program.name + ": Start clicked at rest, no Stop");
            return std::nullopt;
        }
        got.click_ms.push_back(*start);
        int lines = -1;
        kt::eventually([&] { return (lines = ::open((w.dir() / relay_pipe).c_str(), O_WRONLY | O_NONBLOCK)) >= 0; },
                       10s, 10ms);
        if (lines < 0) return std::nullopt;
        for (int i = 0; i < reports; ++i) {
            rest(random);
            const auto before = w.probe().grab(w.window(), strip.left, strip.top, strip.right - strip.left + 1,
                                               strip.bottom - strip.top + 1);
            const std::string line = "WWW at rest " + std::to_string(i) + "\n";
            const auto sent = clock_type::now();
            const bool written =
                before && ::write(lines, line.data(), line.size()) == static_cast<ssize_t>(line.size());
            const auto shown = written ? until_changed(w, strip, *before, sent) : std::nullopt;
            if (!shown) {
                kb::progress(program.name + ": a line printed at rest never showed");
                ::close(lines);
                return std::nullopt;
            }
            got.report_ms.push_back(*shown);
        }
        const auto stop = click_at_rest(w, *button, random);
        const bool stopped = stop && kt::eventually([&] { return w.button_text_pixels() == start_look; }, 10s, 10ms);
        ::close(lines);
        if (!stopped) {
            kb::progress(program.name + ": Stop clicked at rest, no Start");
            return std::nullopt;
        }
        got.click_ms.push_back(*stop);
    }
    if (!w.close(std::nullopt, 10s)) kb::progress(program.name + ": did not close within 10 s");
    return got;
}

// Lines a second that the running program takes from a flooding edge: the
// edge writes them as fast as the worker reads them (the pipe holds it back
// otherwise), from its start (its launch record) until it has written the
// last (a file it touches then); both times are the files' own, a few
// milliseconds apart from the truth: enough lines make that small.
std::optional<double> forward_run(const kb::WindowProgram& program, const Setup& s, long lines) {
    const std::string script = "lines " + std::to_string(lines) +
                               " 12/Mar/2024 10:00:00 [edge_utils.c:2417] flood line number \n"
                               "touch flood-written\nhang\n";
    kb::WindowSession w(s.x, program, edge_with_script(s.fake_edge, script));
    if (!first_frame(w, program.name)) return std::nullopt;
    sleep_for(500ms);
    if (!w.click_button()) return std::nullopt;
    const fs::path written = w.dir() / "flood-written";
    if (!kt::eventually([&] { return fs::exists(written); }, 120s, 10ms)) return std::nullopt;
    const auto edges = kt::launched_edges(w.dir());
    if (edges.empty()) return std::nullopt;
    const fs::path record = w.dir() / ("fake-edge-" + std::to_string(edges.front()) + ".record");
    const double took =
        std::chrono::duration<double>(fs::last_write_time(written) - fs::last_write_time(record)).count();
    if (!w.close(std::nullopt, 10s)) kb::progress(program.name + ": did not close within 10 s");
    if (took <= 0) return std::nullopt;
    return static_cast<double>(lines) / took;
}

kb::Row ratio_row(const std::string& figure, const std::vector<double>& k, const std::vector<double>& ref, int decimals,
                  double goal, const std::string& goal_text) {
    const double mk = kb::median(k), mr = kb::median(ref);
    const double ratio = mr > 0 ? mk / mr : 0.0;
    return {figure,    kb::fixed(mk, decimals),   kb::fixed(mr, decimals), kb::fixed(ratio, 3),
            goal_text, kb::verdict(ratio <= goal)};
}

kb::Row flood_row(const std::string& figure, const std::vector<FloodRun>& runs, double budget_mib) {
    std::vector<double> peaks, idles, grown;
    for (const auto& r : runs) {
        peaks.push_back(r.peak_kib / kib_per_mib);
        idles.push_back(r.idle_peak_kib / kib_per_mib);
        grown.push_back((r.peak_kib - r.idle_peak_kib) / kib_per_mib);
    }
    const double mp = kb::median(peaks), mi = kb::median(idles);
    return {figure,
            kb::fixed(mp, 1),
            kb::fixed(mi, 1),
            kb::fixed(mi > 0 ? mp / mi : 0.0, 3),
            "<= idle + " + kb::fixed(budget_mib, 0) + " MiB (+" + kb::fixed(kb::median(grown), 1) + ")",
            kb::verdict(kb::median(grown) <= budget_mib)};
}

// Runs `measure` for Kestrune and the reference, `runs` times each,
// alternating which goes first.
template <typename Measure>
bool alternate(const Setup& s, const kb::WindowProgram& reference, int runs, Measure measure) {
    bool complete = true;
    for (int i = 0; i < runs; ++i) {
        const bool kestrune_first = i % 2 == 0;
        for (int turn = 0; turn < 2; ++turn) {
            const bool is_kestrune = (turn == 0) == kestrune_first;
            complete = measure(i, is_kestrune ? s.kestrune : reference, is_kestrune) && complete;
        }
    }
    return complete;
}
template <typename Measure>
bool alternate(const Setup& s, int runs, Measure measure) {
    return alternate(s, s.bare, runs, measure);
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
    struct Scene {
        RestScene scene;
        const kb::WindowProgram& program;
        std::string what;
        double goal;
        std::vector<double> cpu, rss, presented;
    };
    std::vector<Scene> scenes;
    scenes.push_back({RestScene::Bare, s.bare, "the bare window at the full rate", 0, {}, {}, {}});
    scenes.push_back({RestScene::Stopped, s.kestrune, "at rest, edge stopped", 0.01, {}, {}, {}});
    scenes.push_back(
        {RestScene::ViewUnchanged, s.kestrune, "at rest, a running edge whose view does not change", 0.01, {}, {}, {}});
    scenes.push_back({RestScene::PeersAgeing,
                      s.kestrune,
                      "a running edge with two peers whose ages change every second",
                      0.03,
                      {},
                      {},
                      {}});
    bool complete = true;
    for (int i = 0; i < runs; ++i) {
        // Each run starts with another scene, so that a change of the machine's load hits all alike.
        for (std::size_t k = 0; k < scenes.size(); ++k) {
            Scene& scene = scenes[(k + static_cast<std::size_t>(i)) % scenes.size()];
            const auto r = idle_run(s, scene.program, scene.scene);
            if (!r) {
                complete = false;
                continue;
            }
            scene.cpu.push_back(r->cpu_per_second);
            scene.rss.push_back(r->peak_kib / kib_per_mib);
            scene.presented.push_back(static_cast<double>(r->presented));
            kb::progress("idle run " + std::to_string(i + 1) + ", " + scene.what + ": cpu " +
                         kb::fixed(r->cpu_per_second, 4) + " s/s, peak " + kb::fixed(r->peak_kib / kib_per_mib, 1) +
                         " MiB" +
                         (scene.scene == RestScene::Bare ? "" : ", frames presented " + std::to_string(r->presented)));
        }
    }
    const Scene& bare = scenes.front();
    if (bare.cpu.empty()) {
        kb::progress("no run of the bare window completed");
        return false;
    }
    const std::string seconds = kb::fixed(std::chrono::duration<double>(s.idle).count(), 0);
    for (std::size_t k = 1; k < scenes.size(); ++k) {
        const Scene& scene = scenes[k];
        if (scene.cpu.empty()) {
            kb::print_row({"CPU " + scene.what, "-", "-", "-", "", "MISSED"});
            complete = false;
            continue;
        }
        kb::print_row(ratio_row(
            "CPU " + scene.what + ", against " + bare.what + ", threads' run times over " + seconds + " s, cpu-s/s",
            scene.cpu, bare.cpu, 4, scene.goal, "ratio <= " + kb::fixed(scene.goal, 2)));
        const double presented = kb::median(scene.presented);
        const bool none_expected = scene.scene != RestScene::PeersAgeing;
        kb::print_row({"frames presented in " + seconds + " s " + scene.what + " (median)", kb::fixed(presented, 0),
                       "-", "-", none_expected ? "0" : "about 1 a second",
                       none_expected ? kb::verdict(presented == 0) : "-"});
    }
    kb::print_row(ratio_row("peak RSS of the idle window, MiB", scenes[1].rss, bare.rss, 1, 1.25, "ratio <= 1.25"));
    return complete;
}

bool rest_figures(const Setup& s, int runs, int cycles, int reports) {
    std::vector<double> report_k, report_f, click_k, click_f;
    std::mt19937 random(2024);
    const auto measure = [&](int i, const kb::WindowProgram& program, bool is_kestrune) {
        const auto r = rest_run(program, s, cycles, reports, random);
        if (!r) return false;
        auto& reports_to = is_kestrune ? report_k : report_f;
        auto& clicks_to = is_kestrune ? click_k : click_f;
        reports_to.insert(reports_to.end(), r->report_ms.begin(), r->report_ms.end());
        clicks_to.insert(clicks_to.end(), r->click_ms.begin(), r->click_ms.end());
        kb::progress("at rest run " + std::to_string(i + 1) + " " + program.name + ": report to pixels, ms " +
                     kb::listed(r->report_ms, 1) + "; click to pixels, ms " + kb::listed(r->click_ms, 1));
        return true;
    };
    const bool complete = alternate(s, s.full_rate, runs, measure);
    if (report_k.empty() || report_f.empty()) {
        kb::progress("no run at rest completed");
        return false;
    }
    const double mk = kb::median(report_k), mf = kb::median(report_f);
    kb::print_row({"from rest, a report sent by the worker to its first pixels, against the full rate at all times, ms",
                   kb::fixed(mk, 1), kb::fixed(mf, 1), kb::fixed(mf > 0 ? mk / mf : 0.0, 3), "median <= 35 ms",
                   kb::verdict(mk <= 35.0)});
    kb::print_row(ratio_row("a click at rest to its first visible change, against the full rate at all times, ms",
                            click_k, click_f, 1, 1.10, "ratio <= 1.10"));
    return complete;
}

// The rate swings with whatever else the machine runs; the two runs of a
// pair follow each other, so the ratio is the median of the pairs' ratios.
bool forward_figure(const Setup& s, int runs, long lines) {
    std::vector<double> k, f;
    std::vector<std::optional<double>> pair_k(static_cast<std::size_t>(runs)), pair_f(pair_k);
    const auto measure = [&](int i, const kb::WindowProgram& program, bool is_kestrune) {
        const auto rate = forward_run(program, s, lines);
        if (!rate) {
            kb::progress(program.name + ": the flood did not end");
            return false;
        }
        (is_kestrune ? k : f).push_back(*rate / 1e6);
        (is_kestrune ? pair_k : pair_f)[static_cast<std::size_t>(i)] = *rate / 1e6;
        kb::progress("forward run " + std::to_string(i + 1) + " " + program.name + ": " + kb::fixed(*rate / 1e6, 3) +
                     " M lines/s");
        return true;
    };
    const bool complete = alternate(s, s.full_rate, runs, measure);
    std::vector<double> ratios;
    for (std::size_t i = 0; i < pair_k.size(); ++i)
        if (pair_k[i] && pair_f[i] && *pair_f[i] > 0) ratios.push_back(*pair_k[i] / *pair_f[i]);
    if (ratios.empty()) return false;
    kb::progress("forward pairs, ratios " + kb::listed(ratios, 3));
    const double ratio = kb::median(ratios);
    kb::print_row(
        {"edge lines forwarded with the window taking one report per frame, against the full rate at all "
         "times (ratio: median of pairs), M lines/s",
         kb::fixed(kb::median(k), 3), kb::fixed(kb::median(f), 3), kb::fixed(ratio, 3), "ratio >= 0.95",
         kb::verdict(ratio >= 0.95)});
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
          std::tuple{"long line", long_line_script,
                     "peak RSS after a " + long_line_mib + " MiB line without LF, MiB"}}) {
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
    const kt::TlsServer server(
        {kt::TlsServer::Certificate::Localhost, kt::TlsServer::Reply{200, R"({"version":"0.1.0"})"}});
    const std::map<std::string, std::optional<std::string>> env{
        {"TERM", std::nullopt},
        {"NO_COLOR", "1"},
        {"KESTRUNE_TEST_KEY", "benchkeyx"},
        {"KESTRUNE_TEST_SUPERNODE", "supernode.bench.invalid:10090"},
        {"KESTRUNE_TEST_UPDATE_URL", server.url()},
        {"SSL_CERT_DIR", trust_test_ca_beside_system_roots(work.path())},
        {"KESTRUNE_TEST_FRAME_TALLY", frame_tally},
    };
    // The same program as it drew before it could rest: the full rate at all times.
    auto full_rate_env = env;
    full_rate_env["KESTRUNE_TEST_IDLE_PERIOD_MS"] = "0";
    const Setup s{x,
                  {"kestrune", fs::absolute(options.text("kestrune")), "Kestrune System", env},
                  {"full-rate", fs::absolute(options.text("kestrune")), "Kestrune System", full_rate_env},
                  {"bare", fs::absolute(options.text("bare")), "Bare ImGui window", env},
                  fs::absolute(options.text("fake-edge")),
                  std::chrono::milliseconds(static_cast<long>(options.real("warmup-s", 2.0) * 1000)),
                  std::chrono::milliseconds(static_cast<long>(options.real("idle-s", 20.0) * 1000))};

    const std::string sections = options.text_or("sections", "frame,idle,rest,forward,memory,close");
    const auto wanted = [&](const std::string& name) { return sections.find(name) != std::string::npos; };
    bool complete = true;
    if (wanted("frame"))
        complete = first_frame_figure(s, static_cast<int>(options.number("frame-runs", 21))) && complete;
    if (wanted("idle")) complete = idle_figures(s, static_cast<int>(options.number("runs", 3))) && complete;
    if (wanted("rest"))
        complete = rest_figures(s, static_cast<int>(options.number("rest-runs", 2)),
                                static_cast<int>(options.number("rest-cycles", 2)),
                                static_cast<int>(options.number("reports", 6))) &&
                   complete;
    if (wanted("forward"))
        complete = forward_figure(s, static_cast<int>(options.number("forward-runs", 15)),
                                  options.number("forward-lines", 5000000)) &&
                   complete;
    if (wanted("memory"))
        complete =
            memory_figures(s, options.number("flood-lines", 1000000), options.number("long-line-kib", 100 * 1024),
                           static_cast<int>(options.number("memory-runs", 3))) &&
            complete;
    if (wanted("close")) complete = close_figure(s, static_cast<int>(options.number("close-runs", 7))) && complete;
    return complete ? 0 : 1;
}
