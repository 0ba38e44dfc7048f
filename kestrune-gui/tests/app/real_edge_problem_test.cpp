// The real n2n 3.1.1 edge where the VPN cannot work, with the program in a
// real window under Xvfb, inside a private network namespace (and, where a
// case needs it, a private /dev/net): the side panel says why and what to do
// (read back by OCR), kestrune.log has the problem once, and after the next
// Start, with the cause mended, the problem is gone. Needs root.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "fixtures/edge/real_n2n.hpp"

namespace kt = kestrune_test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using namespace kestrune_test::real_n2n;

// The program in a mount namespace of its own whose /dev/net is an empty
// tmpfs, after `setup` (a shell command) has put there what the case needs.
std::vector<std::string> private_dev_net(const std::string& setup) {
    return {"unshare",
            "--mount",
            "--propagation",
            "private",
            "sh",
            "-c",
            "mount -t tmpfs -o mode=0755 kestrune-dev-net /dev/net && " + setup + " && exec \"$@\"",
            "sh"};
}
const std::vector<std::string> as_nobody{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
const std::string tun_open_to_all = "mknod -m 0666 /dev/net/tun c 10 200";
const std::string tun_root_only = "mknod -m 0600 /dev/net/tun c 10 200";

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The working directory becomes the user's (capabilities last: a change of
// owner clears them).
void give_to_nobody(const fs::path& dir, bool with_capability) {
    ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
    for (const auto& entry : fs::directory_iterator(dir)) ASSERT_EQ(::chown(entry.path().c_str(), 65534, 65534), 0);
    if (with_capability) {
        ASSERT_EQ(std::system(("setcap cap_net_admin+ep '" + (dir / "edge").string() + "'").c_str()), 0);
    }
}

bool holds_all(const std::string& text, const std::vector<std::string>& words) {
    for (const auto& w : words)
        if (text.find(w) == std::string::npos) return false;
    return true;
}

struct ProblemCase {
    const char* name;
    std::vector<std::string> prefix;
    std::function<void(const fs::path&)> prepare;
    std::map<std::string, std::optional<std::string>> env;
    // A peer edge holding this TAP name before the program starts, if any.
    std::string held_device;
    // What the side panel shows (OCR, blanks collapsed).
    std::vector<std::string> shown;
    // The start of the problem's text, as kestrune.log has it.
    std::string logged;
    // The edge exits by itself after its failure.
    bool edge_ends;
};

void PrintTo(const ProblemCase& c, std::ostream* out) { *out << c.name; }

const ProblemCase cases[] = {
    {"ordinary_user_without_the_capability",
     joined(private_dev_net(tun_open_to_all), as_nobody),
     [](const fs::path& dir) { give_to_nobody(dir, false); },
     {},
     "",
     {"may not create its network device", "setcap"},
     "The edge may not create its network device. Allow it once: sudo setcap cap_net_admin+ep ",
     true},
    {"tun_device_not_open_to_the_user",
     joined(private_dev_net(tun_root_only), as_nobody),
     [](const fs::path& dir) { give_to_nobody(dir, true); },
     {},
     "",
     {"may not open", "chmod"},
     "The edge may not open /dev/net/tun. Allow it: sudo chmod 0666 /dev/net/tun, then press Start.",
     true},
    {"root_without_dev_net_tun",
     private_dev_net("true"),
     {},
     {},
     "",
     {"no TUN/TAP device", "modprobe"},
     "This computer has no TUN/TAP device (/dev/net/tun). Load its driver: sudo modprobe tun, then press Start.",
     true},
    {"tap_name_held_by_another_edge",
     {},
     {},
     {{"KESTRUNE_TEST_DEVICE", "kestrunebusy"}},
     "kestrunebusy",
     {"already in use"},
     "The edge's network device is already in use, by another edge or VPN.",
     true},
    {"supernode_name_does_not_resolve",
     {},
     {},
     {{"KESTRUNE_TEST_SUPERNODE", "sn.kestrune.invalid:10090"}},
     "",
     {"cannot be looked up", "Supernode: not reached"},
     "The supernode is not reached: its name cannot be looked up.",
     false},
    {"supernode_down",
     {},
     {},
     {{"KESTRUNE_TEST_SUPERNODE", "127.0.0.1:10091"}},
     "",
     {"does not answer", "Supernode: not reached"},
     "The supernode is not reached: it does not answer.",
     false},
};

// Screenshots of the side panel until `done` holds for its text, or the time
// is up; the last text read.
std::string wait_for_panel(Kestrune& k, const std::string& artifact,
                           const std::function<bool(const std::string&)>& done, std::chrono::seconds limit = 60s) {
    return kt::wait_for_window_text(k.x, k.window, fs::path(KESTRUNE_ARTIFACT_DIR) / artifact, k.dir.path(), side_panel,
                                    done, limit, kt::TextLayout::one_line);
}

class RealEdgeProblem : public ::testing::TestWithParam<ProblemCase> {};

TEST_P(RealEdgeProblem, TheWindowSaysWhyAndTheLogHasItOnce) {
    if (const auto why = cannot_run()) GTEST_SKIP() << *why;
    const auto& c = GetParam();
    Network net;
    ASSERT_TRUE(net.ns.ok());
    if (!c.held_device.empty()) {
        net.add_peer("holder", c.held_device, 5650);
        ASSERT_TRUE(kt::eventually(
            [&] { return net.peers[0]->stdout_text().find("created local tap device") != std::string::npos; }, 30s))
            << net.peers[0]->stdout_text();
    }
    Kestrune k;
    ASSERT_NO_FATAL_FAILURE(k.launch(net, c.prefix, c.prepare, c.env));
    ASSERT_NO_FATAL_FAILURE(k.click_button());
    const std::string artifact = std::string("real-edge-problem-") + c.name + ".png";
    const auto text = wait_for_panel(k, artifact, [&](const std::string& t) { return holds_all(t, c.shown); });
    EXPECT_TRUE(holds_all(text, c.shown)) << text << "\n" << k.app->stdout_text();
    EXPECT_EQ(text.find("Edge: not answering"), std::string::npos) << text;
    EXPECT_EQ(text.find("Supernode: connected"), std::string::npos) << text;
    if (c.edge_ends) {
        EXPECT_TRUE(kt::eventually([&] { return k.log().find("n2n ended by itself after ") != std::string::npos; }))
            << k.log();
        const auto stopped =
            wait_for_panel(k, artifact, [](const std::string& t) { return t.find("Stopped") != std::string::npos; });
        // It stays once the edge has gone: that is when it is read.
        EXPECT_TRUE(holds_all(stopped, c.shown)) << stopped;
    } else {
        // Stopped, the edge tries no more: the problem stays, in words for that.
        ASSERT_NO_FATAL_FAILURE(k.click_button());
        const auto stopped =
            wait_for_panel(k, std::string("real-edge-problem-") + c.name + "-stopped.png", [](const std::string& t) {
                return t.find("Stopped") != std::string::npos && t.find("was not reached") != std::string::npos;
            });
        EXPECT_NE(stopped.find("was not reached"), std::string::npos) << stopped << "\n" << k.log();
        EXPECT_EQ(stopped.find("keeps trying"), std::string::npos) << stopped;
    }
    const auto log = k.log();
    EXPECT_EQ(kt::count(log, "[INFO] n2n problem: " + c.logged), 1u) << log;
    EXPECT_EQ(kt::count(log, "n2n problem: "), 1u) << log;
    EXPECT_EQ(kt::count(log, "[INFO] launched n2n: " + (k.dir.path() / "edge").string()), 1u) << log;
    ASSERT_TRUE(k.x.send_close(k.window));
    EXPECT_EQ(k.app->wait_exit(10s), 0) << k.app->stderr_text();
}

INSTANTIATE_TEST_SUITE_P(EveryCause, RealEdgeProblem, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The capability given once the window has said so: the next Start takes
// the problem away, and the edge connects.
TEST(RealEdgeProblemMended, TheNextStartTakesTheProblemAway) {
    if (const auto why = cannot_run()) GTEST_SKIP() << *why;
    Network net;
    ASSERT_TRUE(net.ns.ok());
    Kestrune k;
    ASSERT_NO_FATAL_FAILURE(k.launch(net, joined(private_dev_net(tun_open_to_all), as_nobody),
                                     [](const fs::path& dir) { give_to_nobody(dir, false); }));
    ASSERT_NO_FATAL_FAILURE(k.click_button());
    const auto failed = wait_for_panel(k, "real-edge-problem-before-setcap.png", [](const std::string& t) {
        return holds_all(t, {"setcap", "Stopped"});
    });
    ASSERT_TRUE(holds_all(failed, {"setcap", "Stopped"})) << failed << "\n" << k.log();

    ASSERT_EQ(std::system(("setcap cap_net_admin+ep '" + (k.dir.path() / "edge").string() + "'").c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(k.click_button());
    const auto mended = wait_for_panel(k, "real-edge-problem-after-setcap.png", [](const std::string& t) {
        return t.find("Running") != std::string::npos && t.find("setcap") == std::string::npos &&
               t.find("Supernode: connected") != std::string::npos;
    });
    EXPECT_NE(mended.find("Running"), std::string::npos) << mended;
    EXPECT_EQ(mended.find("setcap"), std::string::npos) << mended;
    EXPECT_NE(mended.find("Supernode: connected"), std::string::npos) << mended << "\n" << k.log();
    ASSERT_TRUE(k.x.send_close(k.window));
    EXPECT_EQ(k.app->wait_exit(10s), 0) << k.app->stderr_text();
    EXPECT_EQ(kt::count(k.log(), "n2n problem: "), 1u) << k.log();
}

}  // namespace
