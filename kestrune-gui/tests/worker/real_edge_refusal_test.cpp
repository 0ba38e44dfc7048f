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
#include "fixtures/edge/real_edge_worker.hpp"
#include "fixtures/edge/real_n2n_build.hpp"
#include "fixtures/edge/real_supernode.hpp"
#include "fixtures/network/net_namespace.hpp"
#include "fixtures/wait.hpp"

namespace wt = kestrune_gui::worker_thread;
namespace kt = kestrune_test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using kestrune_test::real_n2n::cannot_run;
using kestrune_test::real_n2n::inside;
using kestrune_test::real_n2n::n2n_dir;
using kestrune_test::real_n2n::real_settings;
using kestrune_test::real_n2n::worker_inside;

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
    kt::real_n2n::SupernodeNetwork net{"kestrune-refusal", n2n_dir};
    ASSERT_TRUE(net.ns.ok());
    // The edge that holds the MAC address at the supernode.
    kt::AppProcess holder(inside(net.ns,
                                 {(n2n_dir / "edge").string(), "-c", "harborguild", "-l", "127.0.0.1:10090", "-d",
                                  "kestrunehold", "-t", std::to_string(holder_port), "-m", shared_mac, "-f", "-v"},
                                 net.supernode_dir.path(), {{"N2N_KEY", "realkeyxy"}}, "holder"));
    ASSERT_TRUE(kt::eventually([&] { return holder.stdout_text().find("[OK] edge <<<") != std::string::npos; }, 30s))
        << holder.stdout_text() << net.supernode->stdout_text();

    // Kestrune's edge: the real one, with the same MAC address.
    kt::FakeEdgeDir dir{n2n_dir / "edge", false};
    fs::copy_file(n2n_dir / "edge", dir.path() / "n2n-edge");
    std::ofstream(dir.path() / "edge") << "#!/bin/sh\nexec ./n2n-edge \"$@\" -m " << shared_mac << "\n";
    fs::permissions(dir.path() / "edge", fs::perms::owner_all);
    auto w = worker_inside(net.ns);
    ASSERT_TRUE(w);
    w->start(real_settings);
    std::string seen;
    const auto refused = [](const wt::ToMain& m) {
        const auto* p = std::get_if<wt::ToMain::N2NProblem>(&m.value);
        return p && p->problem && p->problem->kind == wt::EdgeProblem::Kind::AddressInUse;
    };
    ASSERT_TRUE(next_such(*w, refused, seen, 60s)) << seen;

    // The holder says goodbye: the supernode lets the address go.
    ASSERT_TRUE(kt::run_inside(net.ns, [&] {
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
