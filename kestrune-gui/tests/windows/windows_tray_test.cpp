// The status icon on Windows, under Wine: added to the notification area,
// its picture changed, removed again, read back from the notification area
// Wine shows (its "Wine System Tray" window and the pixels on the screen);
// the icon's click and its menu's commands reach the program.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "main/tray/tray_icon.hpp"
#include "main/tray/tray_view.hpp"
#include "platform/windows_handle.hpp"

namespace kg = kestrune_gui;
using kg::TrayCommand;
using kg::TrayPicture;
using Commands = std::vector<TrayCommand>;

namespace {

// Dispatches this thread's messages (the icon's window's among them) until
// `done`, or false after 20 s.
bool pump_until(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    return true;
}

// The notification area is one for the whole Wine session, and ctest runs
// these tests side by side, each in a process of its own: they take turns,
// through a mutex named in that session. The turn ends with the process (an
// abandoned mutex is the next one's turn).
class TrayTurn {
public:
    TrayTurn() : mutex_(::CreateMutexW(nullptr, FALSE, L"Local\\kestrune-tray-test")) {
        if (mutex_) ::WaitForSingleObject(mutex_.get(), INFINITE);
    }

private:
    kg::platform::Handle mutex_;
};

HWND wine_tray() {
    const HWND tray = ::FindWindowW(nullptr, L"Wine System Tray");
    return tray && ::IsWindowVisible(tray) ? tray : nullptr;
}

enum class Tile { Grey, Blue, Red };

// Which tile the notification area's window shows most of, from the screen.
std::optional<Tile> shown_tile(HWND tray) {
    RECT r{};
    if (!::GetWindowRect(tray, &r)) return std::nullopt;
    HDC screen = ::GetDC(nullptr);
    int grey = 0, blue = 0, red = 0;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            const COLORREF c = ::GetPixel(screen, x, y);
            const int R = GetRValue(c), G = GetGValue(c), B = GetBValue(c);
            if (c == CLR_INVALID) continue;
            if (R == 0x6b && G == 0x71 && B == 0x78) ++grey;
            if (R == 0x1d && G == 0x4e && B == 0x89) ++blue;
            if (R == 0xb3 && G == 0x26 && B == 0x1e) ++red;
        }
    }
    ::ReleaseDC(nullptr, screen);
    if (grey > blue && grey > red) return Tile::Grey;
    if (blue > grey && blue > red) return Tile::Blue;
    if (red > grey && red > blue) return Tile::Red;
    return std::nullopt;
}

kg::TrayView view_of(TrayPicture picture, Commands menu) {
    return kg::TrayView{.picture = picture, .tooltip = "Status: Running", .menu = std::move(menu)};
}

TEST(WindowsTray, AddedChangedAndRemovedInTheNotificationArea) {
    const TrayTurn turn;
    // The icon of the test before this one may still be on its way out.
    (void)pump_until([] { return wine_tray() == nullptr; });
    if (wine_tray()) GTEST_SKIP() << "another program's icon is in the notification area";
    std::optional<kg::TrayIcon> icon(std::in_place, [] {});
    icon->show(view_of(TrayPicture::Stopped, {TrayCommand::ShowWindow, TrayCommand::Start, TrayCommand::Quit}));
    ASSERT_TRUE(icon->shown());
    HWND tray = nullptr;
    ASSERT_TRUE(pump_until([&] { return (tray = wine_tray()) != nullptr; })) << "no \"Wine System Tray\" window";
    EXPECT_TRUE(pump_until([&] { return shown_tile(tray) == Tile::Grey; }));

    icon->show(view_of(TrayPicture::Connected, {TrayCommand::ShowWindow, TrayCommand::Stop, TrayCommand::Quit}));
    EXPECT_TRUE(pump_until([&] { return shown_tile(tray) == Tile::Blue; }));
    icon->show(view_of(TrayPicture::Trouble, {TrayCommand::ShowWindow, TrayCommand::Stop, TrayCommand::Quit}));
    EXPECT_TRUE(pump_until([&] { return shown_tile(tray) == Tile::Red; }));

    icon.reset();
    EXPECT_TRUE(pump_until([] { return wine_tray() == nullptr; })) << "the icon stayed";
}

TEST(WindowsTray, ItsClickAndMenuEntriesBecomeCommandsAndWakeTheLoop) {
    const TrayTurn turn;
    // The window of the test before this one, found by its class, may still be there.
    (void)pump_until([] { return ::FindWindowW(L"KestruneTrayWindow", nullptr) == nullptr; });
    int wakes = 0;
    kg::TrayIcon icon([&] { ++wakes; });
    icon.show(view_of(TrayPicture::Stopped, {TrayCommand::ShowWindow, TrayCommand::Start, TrayCommand::Quit}));
    ASSERT_TRUE(icon.shown());
    const HWND own = ::FindWindowW(L"KestruneTrayWindow", nullptr);
    ASSERT_NE(own, nullptr);

    // A click on the icon, as the notification area reports it.
    ::PostMessageW(own, WM_APP + 1, 1, WM_LBUTTONUP);
    Commands got;
    ASSERT_TRUE(pump_until([&] {
        for (auto c : icon.take_commands()) got.push_back(c);
        return !got.empty();
    }));
    EXPECT_EQ(got, Commands{TrayCommand::ShowWindow});

    // The menu's entries as the menu sends them; an unknown id is nothing.
    got.clear();
    for (const UINT id : {100u + 1u, 12345u, 100u + 2u, 100u + 3u}) ::PostMessageW(own, WM_COMMAND, id, 0);
    ASSERT_TRUE(pump_until([&] {
        for (auto c : icon.take_commands()) got.push_back(c);
        return got.size() >= 3;
    }));
    EXPECT_EQ(got, (Commands{TrayCommand::Start, TrayCommand::Stop, TrayCommand::Quit}));
    EXPECT_EQ(wakes, 4);
}

}  // namespace
