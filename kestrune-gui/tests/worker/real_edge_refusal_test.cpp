// The real n2n 3.1.1 edge refused by its supernode, under the worker, inside
// a private network namespace with a real supernode: the edge does not end
// when its MAC address is in use there but keeps registering, and its first
// accepted registration takes the refusal away. Needs root.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "fixtures/app_process.hpp"
#include "fixtures/edge/fake_edge_setup.hpp"
#include "fixtures/edge/fake_edge_worker.hpp"
#include "fixtures/edge/real_n2n_build.hpp"
#include "fixtures/network/net_namespace.hpp"
#include "fixtures/wait.hpp"

namespace wt = kestrune_gui::worker_thread;
namespace kt = kestrune_test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using kestrune_test::real_n2n::cannot_run;
using kestrune_test::real_n2n::n2n_dir;

const kt::Settings real_settings{"127.0.0.1:10090", "harborguild", "realkeyxy", false, ""};
// As a Windows TAP adapter keeps its MAC address from one start to the next.
constexpr const char* shared_mac = "02:4B:45:53:54:01";
constexpr int holder_port = 5650;

// The next report for which `wanted` holds, within `limit`; the reports seen go to `seen`.
bool next_such(kt::Worker& w, const std::function<bool(const wt::ToMain&)>& wanted, std::string& seen,
               std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto m = w.next(1s);
        if (!m) continue;
        seen += kt::describe(*m) + "\n";
        if (wanted(*m)) return true;
    }
    return false;
}

TEST(RealEdgeRefusal, AnAcceptedRegistrationTakesTheRefusalAway) {
    if (const auto why = cannot_run()) GTEST_SKIP() << *why;
    kt::NetNamespace ns{"kestrune-refusal"};
    ASSERT_TRUE(ns.ok());
    kt::TempDir others{"kestrune-refusal-sn"};
    const auto in_ns = [&](std::vector<std::string> command, const char* name) {
        auto all = ns.exec_prefix();
        all.insert(all.end(), command.begin(), command.end());
        return kt::AppOptions{
            all.front(), {all.begin() + 1, all.end()}, others.path(), {{"N2N_KEY", "realkeyxy"}}, name};
    };
    kt::AppProcess supernode(in_ns({(n2n_dir / "supernode").string(), "-p", "10090", "-f", "-v"}, "sn"));
    // The edge that holds the MAC address at the supernode.
    kt::AppProcess holder(in_ns({(n2n_dir / "edge").string(), "-c", "harborguild", "-l", "127.0.0.1:10090", "-d",
                                 "kestrunehold", "-t", std::to_string(holder_port), "-m", shared_mac, "-f", "-v"},
                                "holder"));
    ASSERT_TRUE(kt::eventually([&] { return holder.stdout_text().find("[OK] edge <<<") != std::string::npos; }, 30s))
        << holder.stdout_text() << supernode.stdout_text();

    // Kestrune's edge: the real one, with the same MAC address.
    kt::FakeEdgeDir dir{n2n_dir / "edge", false};
    fs::copy_file(n2n_dir / "edge", dir.path() / "n2n-edge");
    std::ofstream(dir.path() / "edge") << "#!/bin/sh\nexec ./n2n-edge \"$@\" -m " << shared_mac << "\n";
    fs::permissions(dir.path() / "edge", fs::perms::owner_all);
    std::unique_ptr<kt::Worker> w;
    ASSERT_TRUE(kt::run_inside(ns, [&] { w = std::make_unique<kt::Worker>(); }));
    w->start(real_settings);
    std::string seen;
    const auto refused = [](const wt::ToMain& m) {
        const auto* p = std::get_if<wt::ToMain::N2NProblem>(&m.value);
        return p && p->problem && p->problem->kind == wt::EdgeProblem::Kind::AddressInUse;
    };
    ASSERT_TRUE(next_such(*w, refused, seen, 60s)) << seen;

    // The holder says goodbye: the supernode lets the address go.
    ASSERT_TRUE(kt::run_inside(ns, [&] {
        const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(holder_port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        (void)::sendto(s, "stop", 4, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        ::close(s);
    }));
    const auto gone = [](const wt::ToMain& m) {
        const auto* p = std::get_if<wt::ToMain::N2NProblem>(&m.value);
        return p && !p->problem;
    };
    ASSERT_TRUE(next_such(*w, gone, seen, 60s)) << seen;
    // (describe() cuts lines at 80 characters.)
    EXPECT_NE(seen.find("[OK] edge <<< ====="), std::string::npos) << seen;
    w->stop();
    const auto rest = w->until_stopped();
    EXPECT_TRUE(kt::problems(rest).empty()) << kt::summary(rest);
    ASSERT_FALSE(rest.empty());
    EXPECT_TRUE(kt::is_stopped(rest.back())) << kt::summary(rest);
}

}  // namespace
