// The status icon with the real n2n 3.1.1: a private session bus with a
// stand-in desktop, the real edge against a real supernode in a private
// network namespace. The icon's menu starts the edge, the icon turns to
// connected with the address the supernode gave, says so once, and goes back
// to stopped with the menu's Stop.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <regex>
#include <string>

#include "fixtures/desktop/icon_tile.hpp"
#include "fixtures/desktop/session_bus.hpp"
#include "fixtures/desktop/stand_in_desktop.hpp"
#include "fixtures/edge/real_n2n.hpp"
#include "fixtures/wait.hpp"

namespace {

using namespace kestrune_test::real_n2n;
using kt::Tile;

TEST(RealEdgeTray, FollowsTheRealEdgeFromStartToConnectedAndStop) {
    if (const auto why = cannot_run()) GTEST_SKIP() << *why;
    kt::SessionBus bus;
    ASSERT_FALSE(bus.error()) << *bus.error();
    kt::StandInDesktop desktop(bus.address());
    ASSERT_TRUE(desktop.ok());
    Network net;
    ASSERT_TRUE(net.ns.ok());
    Kestrune k;
    ASSERT_NO_FATAL_FAILURE(k.launch(net, {}, {}, {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}}));
    ASSERT_TRUE(kt::eventually([&] { return !desktop.items().empty(); }, 30s)) << k.app->whereabouts();
    kt::ItemClient item(bus.address(), desktop.items().front());
    ASSERT_TRUE(kt::eventually([&] { return item.tooltip() == "Status: Stopped"; }));

    ASSERT_TRUE(item.click("Start"));
    // Registered with the supernode: connected, with the address it gave.
    const std::regex connected(R"(Status: Running\nAddress: 10\.\d+\.\d+\.\d+/24)");
    std::optional<std::string> tooltip;
    ASSERT_TRUE(kt::eventually(
        [&] {
            tooltip = item.tooltip();
            return tooltip && std::regex_match(*tooltip, connected) && kt::tile_of(item.icon_pixel(2, 8)) == Tile::Blue;
        },
        60s))
        << tooltip.value_or("(no tooltip)") << "\n"
        << k.app->stdout_text();
    ASSERT_TRUE(kt::eventually([&] { return !desktop.notices().empty(); }));
    EXPECT_EQ(desktop.notices().front(), (kt::Notice{"VPN connected", *tooltip}));
    EXPECT_EQ(item.menu_labels(), (std::vector<std::string>{"Show Kestrune", "Stop", "Quit"}));

    ASSERT_TRUE(item.click("Stop"));
    ASSERT_TRUE(kt::eventually(
        [&] { return item.tooltip() == "Status: Stopped" && kt::tile_of(item.icon_pixel(2, 8)) == Tile::Grey; }, 30s));
    EXPECT_TRUE(kt::eventually([&] { return net.edges().empty(); }));
    EXPECT_EQ(desktop.notices().size(), 1u);
    ASSERT_TRUE(item.click("Quit"));
    EXPECT_EQ(k.app->wait_exit(20s), 0) << k.app->whereabouts();
}

}  // namespace
