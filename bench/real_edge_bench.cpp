// The real n2n edge after a SIGKILL of Kestrune: milliseconds from the kill
// until no edge process is left, with the real edge and supernode (built from
// ../shared/peers) in a private network namespace. Needs root; without the
// real n2n or root it prints the row as not measured, saying why.
//   kestrune_bench_real_edge --app KESTRUNE_TEST_APP --n2n-dir DIR [--runs 7]
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/app_process.hpp"
#include "fixtures/network/net_namespace.hpp"
#include "options.hpp"
#include "report.hpp"
#include "fixtures/wait.hpp"
#include "fixtures/display/window_pixels.hpp"
#include "fixtures/display/xvfb_session.hpp"

namespace kb = kestrune_bench;
namespace kt = kestrune_test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char* figure = "real edge gone after SIGKILL of Kestrune, ms";

std::vector<pid_t> live_edges(const kt::NetNamespace& ns) {
    std::vector<pid_t> live;
    for (pid_t pid : ns.processes_named("edge")) {
        if (kt::process_alive(pid)) live.push_back(pid);
    }
    return live;
}

kt::AppOptions inside(const kt::NetNamespace& ns, std::vector<std::string> command, const fs::path& dir,
                      std::map<std::string, std::optional<std::string>> env = {}) {
    auto all = ns.exec_prefix();
    all.insert(all.end(), command.begin(), command.end());
    return kt::AppOptions{all.front(), {all.begin() + 1, all.end()}, dir, std::move(env)};
}

// One run: Kestrune started, Start clicked, the edge up; then the kill.
std::optional<double> killed_run(const kt::XvfbSession& x, const kt::NetNamespace& ns, const fs::path& app,
                                 const fs::path& n2n) {
    kt::TempDir dir("kestrune-bench-real-edge");
    fs::copy_file(n2n / "edge", dir.path() / "edge");
    kt::AppProcess kestrune(inside(ns, {app.string()}, dir.path(),
                                   {{"DISPLAY", x.display()},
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
    if (!kt::eventually([&] { return live_edges(ns).size() == 1; }, 10s)) {
        kb::progress("real edge: the edge did not start; " + kestrune.stdout_text());
        return std::nullopt;
    }
    std::this_thread::sleep_for(1s);  // registered, privileges dropped
    const auto start = std::chrono::steady_clock::now();
    kestrune.kill(SIGKILL);
    if (!kt::eventually([&] { return live_edges(ns).empty(); }, 10s, 1ms)) return std::nullopt;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const kb::Options options(argc, argv);
    const fs::path app = fs::absolute(options.text("app"));
    const fs::path n2n = fs::absolute(options.text("n2n-dir"));
    const int runs = static_cast<int>(options.number("runs", 7));
    const auto not_measured = [](const std::string& why) {
        kb::progress("real edge: " + why);
        kb::print_row({figure, "not measured", "-", "-", "median < 1000 ms", "-"});
        return 0;
    };
    if (::getuid() != 0) return not_measured("needs root (network namespaces)");
    if (!fs::exists(n2n / "edge") || !fs::exists(n2n / "supernode"))
        return not_measured("the real n2n is not built in " + n2n.string() + " (../shared/peers is absent)");
    kt::NetNamespace ns("kestrune-bench");
    kt::XvfbSession x(1280, 800);
    if (!ns.ok() || !x.ok()) return not_measured("no network namespace or no Xvfb");
    kt::TempDir sn_dir("kestrune-bench-supernode");
    kt::AppProcess supernode(inside(ns, {(n2n / "supernode").string(), "-p", "10090", "-f"}, sn_dir.path()));

    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        if (const auto ms = killed_run(x, ns, app, n2n)) {
            times.push_back(*ms);
            kb::progress("real edge run " + std::to_string(i + 1) + ": " + kb::fixed(*ms, 1) + " ms");
        } else {
            kb::progress("real edge run " + std::to_string(i + 1) + ": failed");
        }
    }
    if (times.empty()) return 1;
    const double m = kb::median(times);
    kb::print_row({figure, kb::fixed(m, 1), "-", "-", "median < 1000 ms", kb::verdict(m < 1000.0)});
    return static_cast<int>(times.size()) == runs ? 0 : 1;
}
