// The real n2n edge's end, with the real edge and supernode (built from
// ../shared/peers) in a private network namespace, as root and as an
// ordinary user (a copy of the edge with cap_net_admin): for each ending
// (Stop, the window closed, SIGTERM, SIGKILL of Kestrune, of its keeper, of
// both) milliseconds from the ending until no edge process is left, how many
// edges were left, and how many said goodbye (the supernode no longer listed
// the edge's address within a second of its end); for the endings that close
// Kestrune, also milliseconds until Kestrune has ended. Needs root; without
// the real n2n or root it prints the rows as not measured, saying why.
//   kestrune_bench_real_edge --app KESTRUNE_TEST_APP --n2n-dir DIR [--runs 7] [--user-runs 3]
//                            [--endings "Stop,window closed"]   (those rows only; all by default)
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/app_process.hpp"
#include "fixtures/command_output.hpp"
#include "fixtures/edge/edge_for_user.hpp"
#include "fixtures/edge/real_supernode.hpp"
#include "fixtures/network/net_namespace.hpp"
#include "fixtures/network/tun_open_to_all.hpp"
#include "options.hpp"
#include "report.hpp"
#include "fixtures/network/supernode_port.hpp"
#include "fixtures/process_parent.hpp"
#include "fixtures/wait.hpp"
#include "fixtures/display/window_pixels.hpp"
#include "fixtures/display/xvfb_session.hpp"

namespace kb = kestrune_bench;
namespace kt = kestrune_test;
namespace fs = std::filesystem;
using kestrune_test::real_n2n::inside;
using kestrune_test::real_n2n::live_edges;
using namespace std::chrono_literals;

namespace {

// The addresses the supernode lists, "A.B.C.D/NN" each.
std::optional<std::vector<std::string>> listed_addresses(const kt::NetNamespace& ns) {
    const auto edges = kt::supernode_edges(ns);
    if (!edges) return std::nullopt;
    std::vector<std::string> addresses;
    const std::string key = "\"ip4addr\":\"";
    for (auto at = edges->find(key); at != std::string::npos; at = edges->find(key, at + 1)) {
        const auto from = at + key.size();
        addresses.push_back(edges->substr(from, edges->find('"', from) - from));
    }
    return addresses;
}

std::string join(const std::vector<std::string>& texts) {
    std::string joined;
    for (const auto& text : texts) joined += (joined.empty() ? "" : " ") + text;
    return joined.empty() ? "none" : joined;
}

// The IPv4 address ("A.B.C.D/NN") of the first device inside other than
// loopback: the edge's TAP device, which gets the address the supernode gave.
std::optional<std::string> device_address(const kt::NetNamespace& ns) {
    const auto out = kt::command_output(kt::ip_program() + " -n " + ns.name() + " -o -4 addr show 2>/dev/null");
    std::istringstream lines(out.text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string number, device, family, address;
        if (words >> number >> device >> family >> address && device != "lo" && family == "inet") return address;
    }
    return std::nullopt;
}

struct Session {
    const kt::XvfbSession& x;
    kt::AppProcess& kestrune;
    unsigned long window;
    kt::Rect button;
    pid_t edge;
};

struct Ending {
    const char* name;
    std::function<void(Session&)> act;
    bool closes = false;  // Kestrune closes as by its close button
};

const Ending endings[] = {
    {"Stop", [](Session& s) { s.x.click(s.window, s.button.centre_x(), s.button.centre_y()); }},
    {"window closed", [](Session& s) { s.x.send_close(s.window); }, true},
    {"SIGTERM of Kestrune", [](Session& s) { s.kestrune.kill(SIGTERM); }, true},
    {"SIGKILL of Kestrune", [](Session& s) { s.kestrune.kill(SIGKILL); }},
    {"SIGKILL of the keeper", [](Session& s) { ::kill(kt::parent_of(s.edge), SIGKILL); }},
    {"SIGKILL of both",
     [](Session& s) {
         const pid_t keeper = kt::parent_of(s.edge);
         s.kestrune.kill(SIGKILL);
         ::kill(keeper, SIGKILL);
     }},
};

struct Outcome {
    std::optional<double> gone_ms;  // none: an edge was left
    bool goodbye = false;
    std::optional<double> ended_ms;  // Kestrune ended, for an ending that closes it
};

// One run: Kestrune started, Start clicked, the edge registered; then the ending.
std::optional<Outcome> one_run(const kt::XvfbSession& x, const kt::NetNamespace& ns, const fs::path& app,
                               const fs::path& n2n, const Ending& ending, bool as_user) {
    kt::TempDir dir("kestrune-bench-real-edge");
    fs::copy_file(n2n / "edge", dir.path() / "edge");
    std::vector<std::string> command{app.string()};
    if (as_user) {
        if (!kt::give_to_user_with_capabilities(dir.path())) {
            kb::progress("real edge: cannot give the edge to a user");
            return std::nullopt;
        }
        command = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", app.string()};
    }
    kt::AppProcess kestrune(inside(ns, command, dir.path(),
                                   {{"DISPLAY", x.display()},
                                    {"HOME", dir.path().string()},
                                    {"TERM", std::nullopt},
                                    {"KESTRUNE_TEST_SUPERNODE", "127.0.0.1:10090"},
                                    {"KESTRUNE_TEST_UPDATE_URL", "https://127.0.0.1:1/version.json"}}));
    const auto window = x.find_window("Kestrune System", 20s);
    if (!window) {
        kb::progress("real edge: no window; " + kestrune.stderr_text());
        return std::nullopt;
    }
    std::optional<kt::Rect> button;
    if (!kt::eventually([&] {
            const auto p = kt::grab_window(x.display(), *window);
            return p && (button = kt::find_button(*p)).has_value();
        }) ||
        !x.click(*window, button->centre_x(), button->centre_y())) {
        kb::progress("real edge: no button to click");
        return std::nullopt;
    }
    // Ours is the address the supernode gave the edge (on its TAP device, the
    // only one in the namespace), once the supernode lists it. A list read after
    // the click may hold it already: the edge often registers within the
    // click's last pause, and since the goodbye it gets the address of the edge
    // before it.
    std::string address;
    const auto registered = [&] {
        const auto on_device = device_address(ns);
        if (on_device && kt::supernode_lists(ns, *on_device)) address = *on_device;
        return !address.empty();
    };
    const bool started = kt::eventually([&] { return live_edges(ns).size() == 1; }, 10s);
    if (!started || !kt::eventually(registered, 30s)) {
        kb::progress(std::string("real edge: the edge ") + (started ? "did not register" : "did not start") +
                     " (address on its device: " + device_address(ns).value_or("none") + ", listed: " +
                     join(listed_addresses(ns).value_or(std::vector<std::string>{})) + "); " + kestrune.stdout_text());
        return std::nullopt;
    }
    std::this_thread::sleep_for(1s);  // registered, privileges dropped, the window shows Running
    Session session{x, kestrune, *window, *button, live_edges(ns).front()};
    const auto start = std::chrono::steady_clock::now();
    ending.act(session);
    Outcome outcome;
    const auto since_start = [&] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    if (kt::eventually([&] { return live_edges(ns).empty(); }, 5s, 1ms)) outcome.gone_ms = since_start();
    // A clean close ends Kestrune only after its edge.
    if (ending.closes && kestrune.wait_exit(10s)) outcome.ended_ms = since_start();
    outcome.goodbye = outcome.gone_ms && kt::eventually([&] { return !kt::supernode_lists(ns, address); }, 1s, 20ms);
    for (pid_t left : live_edges(ns)) ::kill(left, SIGKILL);
    return outcome;
}

std::string figure(const Ending& ending, bool as_user) {
    return std::string("real edge gone after ") + ending.name + (as_user ? " (user)" : " (root)") + ", ms";
}

std::string ended_figure(const Ending& ending, bool as_user) {
    return std::string("Kestrune ended after ") + ending.name + (as_user ? " (user)" : " (root)") + ", ms";
}

// The goal of each ending: closing within its budget, the rest within a second.
std::pair<std::string, double> goal(const Ending& ending) {
    if (std::string(ending.name) == "window closed") return {"median < 300 ms", 300.0};
    return {"median < 1000 ms", 1000.0};
}

}  // namespace

int main(int argc, char** argv) {
    const kb::Options options(argc, argv);
    const fs::path app = fs::absolute(options.text("app"));
    const fs::path n2n = fs::absolute(options.text("n2n-dir"));
    const int runs = static_cast<int>(options.number("runs", 7));
    const int user_runs = static_cast<int>(options.number("user-runs", 3));
    const std::string chosen = "," + options.text_or("endings", "") + ",";
    const auto measured = [&](const Ending& ending) {
        return chosen == ",," || chosen.find("," + std::string(ending.name) + ",") != std::string::npos;
    };
    const auto not_measured = [](const std::string& why) {
        kb::progress("real edge: " + why);
        for (const bool as_user : {false, true})
            for (const auto& ending : endings)
                kb::print_row({figure(ending, as_user), "not measured", "-", "-", goal(ending).first, "-"});
        return 0;
    };
    if (::getuid() != 0) return not_measured("needs root (network namespaces)");
    if (!fs::exists(n2n / "edge") || !fs::exists(n2n / "supernode"))
        return not_measured("the real n2n is not built in " + n2n.string() + " (../shared/peers is absent)");
    kt::real_n2n::SupernodeNetwork net("kestrune-bench", n2n);
    kt::XvfbSession x(1280, 800);
    if (!net.ns.ok() || !x.ok()) return not_measured("no network namespace or no Xvfb");
    kt::TunOpenToAll tun;

    bool complete = true;
    for (const bool as_user : {false, true}) {
        for (const auto& ending : endings) {
            if (!measured(ending)) continue;
            std::vector<double> times, ended;
            int left = 0, goodbyes = 0, done = 0;
            for (int i = 0; i < (as_user ? user_runs : runs); ++i) {
                const auto outcome = one_run(x, net.ns, app, n2n, ending, as_user);
                if (!outcome) {
                    kb::progress(figure(ending, as_user) + " run " + std::to_string(i + 1) + ": failed");
                    complete = false;
                    continue;
                }
                ++done;
                if (outcome->gone_ms) times.push_back(*outcome->gone_ms);
                if (outcome->ended_ms) ended.push_back(*outcome->ended_ms);
                left += !outcome->gone_ms;
                goodbyes += outcome->goodbye;
                kb::progress(figure(ending, as_user) + " run " + std::to_string(i + 1) + ": " +
                             (outcome->gone_ms ? kb::fixed(*outcome->gone_ms, 1) + " ms" : "edge left") +
                             (outcome->goodbye ? ", said goodbye" : ", no goodbye") +
                             (outcome->ended_ms ? ", Kestrune ended " + kb::fixed(*outcome->ended_ms, 1) + " ms" : ""));
            }
            if (ending.closes)
                kb::print_row({ended_figure(ending, as_user),
                               ended.empty() ? "not measured" : kb::fixed(kb::median(ended), 1),
                               std::to_string(ended.size()) + " runs", "-", "-", "-"});
            const auto [goal_text, bound] = goal(ending);
            const std::string counts = std::to_string(left) + "/" + std::to_string(done) + " left, " +
                                       std::to_string(goodbyes) + "/" + std::to_string(done) + " goodbye";
            if (times.empty()) {
                // No run measured is not an edge left behind.
                kb::print_row({figure(ending, as_user), done == 0 ? "no run completed" : "edge left", counts, "-",
                               goal_text, "-"});
                continue;
            }
            const double m = kb::median(times);
            kb::print_row({figure(ending, as_user), kb::fixed(m, 1), counts, "-", goal_text,
                           left == 0 ? kb::verdict(m < bound) : "-"});
        }
    }
    return complete ? 0 : 1;
}
