// The management port Kestrune chose, taken by another program before the
// real n2n 3.1.1 edge (built from ../shared/peers by scripts/test.sh) binds
// it: the worker starts the edge once more with another port, which reaches
// a real supernode, and the window sees one start, the lines of both, no
// problem. All inside a private network namespace. Needs root.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/app_process.hpp"
#include "fixtures/edge/fake_edge_setup.hpp"
#include "fixtures/edge/fake_edge_worker.hpp"
#include "fixtures/edge/real_edge_worker.hpp"
#include "fixtures/edge/real_n2n_build.hpp"
#include "fixtures/edge/real_supernode.hpp"
#include "fixtures/network/held_udp_port.hpp"
#include "fixtures/network/net_namespace.hpp"
#include "fixtures/wait.hpp"

namespace wt = kestrune_gui::worker_thread;
namespace kt = kestrune_test;
using namespace std::chrono_literals;

namespace {

using kestrune_test::real_n2n::cannot_run;
using kestrune_test::real_n2n::n2n_dir;
using kestrune_test::real_n2n::real_settings;
using kestrune_test::real_n2n::worker_inside;

// The management port a launch was given (the value after "-t").
std::optional<std::uint16_t> management_port(const kt::EdgeRecord& record) {
    for (std::size_t i = 0; i + 1 < record.args.size(); ++i)
        if (record.args[i] == "-t") return static_cast<std::uint16_t>(std::stoul(record.args[i + 1]));
    return std::nullopt;
}

// Where the first line ending with `text` stands among the lines, if it does.
std::optional<std::size_t> line_ending_with(const std::vector<std::string>& lines, const std::string& text) {
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].ends_with(text)) return i;
    return std::nullopt;
}

TEST(RealEdgeManagementPort, TakenBeforeTheEdgeBindsItTheEdgeStartsAgainUnseen) {
    if (const auto why = cannot_run()) GTEST_SKIP() << *why;
    kt::real_n2n::SupernodeNetwork net{"kestrune-port", n2n_dir};
    ASSERT_TRUE(net.ns.ok());
    // The stand-in waits until the test holds the port it was given, then
    // hands over to the real edge with its command line.
    kt::FakeEdgeDir dir{KESTRUNE_FAKE_EDGE};
    dir.script("wait-for held\nrun " + (n2n_dir / "edge").string() + "\n");
    auto w = worker_inside(net.ns);
    ASSERT_TRUE(w);

    w->start(real_settings);
    ASSERT_TRUE(kt::is_started(w->next()));
    const auto first = dir.take_record();
    ASSERT_TRUE(first);
    const auto taken = management_port(*first);
    ASSERT_TRUE(taken);
    std::optional<kt::HeldUdpPort> held;
    ASSERT_TRUE(kt::run_inside(net.ns, [&] { held.emplace(*taken); }));
    ASSERT_TRUE(held->held());
    std::ofstream(dir.path() / "held");  // NOLINT(bugprone-unused-raii): the file is the signal

    std::vector<wt::ToMain> reports;
    bool registered = false;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!registered && std::chrono::steady_clock::now() < deadline) {
        auto m = w->next(1s);
        if (!m) continue;
        const auto* line = std::get_if<wt::ToMain::OutputLine>(&m->value);
        registered = line && line->text.find("[OK] edge <<< ================ >>> supernode") != std::string::npos;
        const bool stopped = kt::is_stopped(m);
        reports.push_back(std::move(*m));
        if (stopped) break;
    }
    EXPECT_TRUE(registered) << kt::summary(reports) << net.supernode->stdout_text();
    const auto second = dir.take_record();
    ASSERT_TRUE(second) << kt::summary(reports);
    EXPECT_NE(management_port(*second), taken);
    // One start, as far as the window knows, and no problem.
    for (const auto& r : reports) {
        EXPECT_TRUE(std::holds_alternative<wt::ToMain::OutputLine>(r.value)) << kt::describe(r);
    }
    // The first edge's lines, in n2n's order, then the second's.
    const auto lines = kt::texts(reports);
    const std::string port = std::to_string(*taken);
    const auto bind = line_ending_with(lines, "ERROR: Bind error on local port " + port + " [Address already in use]");
    const auto management = line_ending_with(lines, "ERROR: failed to bind management UDP port " + port);
    const auto sockets = line_ending_with(lines, "ERROR: socket setup failed");
    const auto init = line_ending_with(lines, "ERROR: failed in edge_init");
    ASSERT_TRUE(bind && management && sockets && init) << kt::summary(reports);
    EXPECT_LT(*bind, *management);
    EXPECT_LT(*management, *sockets);
    EXPECT_LT(*sockets, *init);
    EXPECT_EQ(net.ns.processes_named("edge").size(), 1u);

    w->stop();
    const auto rest = w->until_stopped();
    ASSERT_FALSE(rest.empty());
    EXPECT_TRUE(kt::is_stopped(rest.back()));
    EXPECT_TRUE(kt::problems(rest).empty()) << kt::summary(rest);
}

}  // namespace
