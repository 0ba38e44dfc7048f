// The real program's status icon on a private session bus, with stand-ins
// for the desktop's watcher and notification server: the item registers, its
// tooltip, picture and menu follow Start, the connection, its loss, Stop and a
// problem; its menu starts, stops and quits; each change is noticed once.
// Without a watcher or a bus nothing changes but one Debug line.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/app_process.hpp"
#include "fixtures/desktop/icon_tile.hpp"
#include "fixtures/desktop/session_bus.hpp"
#include "fixtures/desktop/stand_in_desktop.hpp"
#include "fixtures/display/xvfb_session.hpp"
#include "fixtures/edge/fake_edge_setup.hpp"
#include "fixtures/wait.hpp"

namespace kt = kestrune_test;
using namespace std::chrono_literals;
using kt::eventually;
using kt::Tile;
using kt::tile_of;
using Labels = std::vector<std::string>;

namespace {

constexpr const char* connecting_edge =
    "out 16/Dec/2026 23:51:31 [edge.c:1258] created local tap device IP: 10.205.226.187, Mask: 255.255.255.0, MAC: "
    "82:E8:C3:43:FD:04\\n\nmanage\nhang\n";
// An edge that runs on with a problem (win32/wintap.c's line without
// administrator rights), its management port silent: the icon's view stays
// as it was.
constexpr const char* troubled_edge =
    "out WARNING: Unable to set device Ethernet 3 IP address [netsh interface ip set address \"Ethernet 3\" static "
    "10.205.226.187 255.255.255.0 > nul]\\r\\n\n"
    "hang\n";

struct TrayApp {
    kt::XvfbSession x{1280, 800};
    kt::TempDir dir{"kestrune-window-tray"};
    kt::SessionBus bus;
    std::optional<kt::StandInDesktop> desktop;
    std::optional<kt::AppProcess> app;
    std::optional<kt::ItemClient> item;

    void script(const std::string& text) { std::ofstream(dir.path() / "fake-edge.script") << text; }

    void launch(bool watcher, std::map<std::string, std::optional<std::string>> env = {}) {
        ASSERT_TRUE(x.ok());
        ASSERT_FALSE(bus.error()) << *bus.error();
        desktop.emplace(bus.address(), watcher);
        ASSERT_TRUE(desktop->ok());
        std::filesystem::copy_file(KESTRUNE_FAKE_EDGE, dir.path() / "edge");
        script(connecting_edge);
        env.insert({{"DISPLAY", x.display()},
                    {"DBUS_SESSION_BUS_ADDRESS", bus.address()},
                    {"TERM", std::nullopt},
                    {"NO_COLOR", "1"},
                    {"KESTRUNE_TEST_KEY", "traykeyxyz"},
                    {"KESTRUNE_TEST_UPDATE_URL", "https://127.0.0.1:1/version.json"}});
        app.emplace(kt::AppOptions{KESTRUNE_TEST_APP, {}, dir.path(), env});
        ASSERT_TRUE(x.find_window("Kestrune System", 60s)) << app->whereabouts();
        if (!watcher) return;
        ASSERT_TRUE(eventually([&] { return !desktop->items().empty(); }, 30s)) << app->whereabouts();
        item.emplace(bus.address(), desktop->items().front());
        ASSERT_TRUE(item->ok());
    }

    // Waits for the icon to show this tooltip and tile.
    bool shows(const std::string& tooltip, Tile tile) {
        return eventually([&] { return item->tooltip() == tooltip && tile_of(item->icon_pixel(2, 8)) == tile; }, 30s);
    }
    std::vector<std::string> notice_titles() const {
        std::vector<std::string> titles;
        for (const auto& n : desktop->notices()) titles.push_back(n.summary);
        return titles;
    }
    std::size_t edges() const { return kt::launched_edges(dir.path()).size(); }
};

TEST(RealWindowTray, FollowsStartConnectionLossStopAndAProblemAndItsMenuWorksTheEdge) {
    TrayApp t;
    ASSERT_NO_FATAL_FAILURE(t.launch(true));
    EXPECT_EQ(t.desktop->items().size(), 1u);
    EXPECT_EQ(t.item->string_property("Status"), "Active");
    ASSERT_TRUE(t.shows("Status: Stopped", Tile::Grey)) << t.item->tooltip().value_or("(no tooltip)");
    EXPECT_EQ(t.item->menu_labels(), (Labels{"Show Kestrune", "Start", "Quit"}));

    // Start from the menu: the edge runs, connects, and the icon says so once.
    ASSERT_TRUE(t.item->click("Start"));
    ASSERT_TRUE(eventually([&] { return t.edges() == 1; }));
    const std::string running = "Status: Running\nAddress: 10.205.226.187/24";
    ASSERT_TRUE(t.shows(running, Tile::Blue)) << t.item->tooltip().value_or("(no tooltip)");
    ASSERT_TRUE(eventually([&] { return t.item->menu_labels() == Labels{"Show Kestrune", "Stop", "Quit"}; }));
    ASSERT_TRUE(eventually([&] { return !t.desktop->notices().empty(); }));
    EXPECT_EQ(t.desktop->notices().front(), (kt::Notice{"VPN connected", running}));

    // The supernode is no longer heard: the connection has dropped.
    std::ofstream(t.dir.path() / "fake-edge.management") << "last-super never\n";
    ASSERT_TRUE(t.shows(running, Tile::Red));
    ASSERT_TRUE(eventually([&] { return t.desktop->notices().size() == 2; }));
    EXPECT_EQ(t.notice_titles().back(), "VPN disconnected");

    // Stop from the menu: asked for, so nothing is noticed.
    ASSERT_TRUE(t.item->click("Stop"));
    ASSERT_TRUE(t.shows("Status: Stopped", Tile::Grey));
    EXPECT_EQ(t.item->menu_labels(), (Labels{"Show Kestrune", "Start", "Quit"}));

    // A problem while the edge runs on: noticed at once, though the icon
    // stays as it is; after the Stop the red tile stays with the problem.
    t.script(troubled_edge);
    ASSERT_TRUE(t.item->click("Start"));
    ASSERT_TRUE(eventually([&] { return t.edges() == 2; }));
    ASSERT_TRUE(t.shows("Status: Running", Tile::Red));
    ASSERT_TRUE(eventually([&] { return t.desktop->notices().size() == 3; }));
    EXPECT_EQ(t.item->tooltip(), "Status: Running");
    EXPECT_EQ(t.notice_titles(), (Labels{"VPN connected", "VPN disconnected", "VPN problem"}));
    EXPECT_NE(t.desktop->notices().back().body.find("administrator"), std::string::npos)
        << t.desktop->notices().back().body;
    ASSERT_TRUE(t.item->click("Stop"));
    ASSERT_TRUE(t.shows("Status: Stopped", Tile::Red));
    // The picture was sent anew only when it changed: starting, connected,
    // dropped, stopped, starting (the problem keeps it red).
    EXPECT_TRUE(eventually([&] { return t.desktop->signal_count("NewIcon") == 5; }))
        << t.desktop->signal_count("NewIcon");

    // A click on the icon, then Quit: the program ends as closed.
    EXPECT_TRUE(t.item->activate());
    ASSERT_TRUE(t.item->click("Quit"));
    EXPECT_EQ(t.app->wait_exit(20s), 0) << t.app->whereabouts();
    EXPECT_EQ(t.desktop->notices().size(), 3u);
}

TEST(RealWindowTray, WithoutAWatcherOrABusOnlyOneDebugLine) {
    struct Case {
        const char* name;
        bool bus;
        const char* line;
    };
    for (const Case c : {Case{"a bus without a watcher", true, "tray icon: no notification area on the session bus"},
                         Case{"no session bus", false, "tray icon: no session bus"}}) {
        SCOPED_TRACE(c.name);
        TrayApp t;
        kt::TempDir runtime{"kestrune-tray-runtime"};
        std::map<std::string, std::optional<std::string>> env;
        if (!c.bus)
            env = {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (runtime.path() / "none").string()},
                   {"XDG_RUNTIME_DIR", runtime.path().string()}};
        ASSERT_NO_FATAL_FAILURE(t.launch(false, env));
        ASSERT_TRUE(eventually([&] { return t.app->stdout_text().find("tray icon: ") != std::string::npos; }));
        ASSERT_TRUE(t.x.send_close(*t.x.find_window("Kestrune System", 10s)));
        ASSERT_EQ(t.app->wait_exit(20s), 0) << t.app->whereabouts();
        const std::string out = t.app->stdout_text();
        const auto at = out.find("tray icon: ");
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
        EXPECT_EQ(out.find("tray icon: ", at + 1), std::string::npos) << out;
        EXPECT_NE(out.rfind("DEBUG", at), std::string::npos) << out;
        EXPECT_TRUE(t.desktop->notices().empty());
    }
}

}  // namespace
