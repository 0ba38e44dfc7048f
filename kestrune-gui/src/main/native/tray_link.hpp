#pragma once
#include <optional>

#include "main/tray/tray_icon.hpp"
#include "main/tray/tray_notices.hpp"
#include "main/tray/tray_view.hpp"

namespace kestrune_gui {

struct KestruneGui;
class WindowControls;

// Keeps the notification area's icon on the window's state, and carries out
// what its menu asks, on the GUI thread around each pass of the frame loop.
// The icon is changed only when what it shows changes.
class TrayLink {
public:
    explicit TrayLink(KestruneGui& gui);

    // The icon's commands; a minimised window goes to the icon where there is one.
    void before_pass(WindowControls& window);
    // The icon follows the state the pass left.
    void after_pass();

private:
    KestruneGui& gui_;
    TrayIcon icon_;
    TrayNotices notices_;
    std::optional<TrayView> shown_;
};

}  // namespace kestrune_gui
