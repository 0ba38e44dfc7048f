#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace kestrune_gui {

struct KestruneGui;

// Which of the icon's three drawings the notification area shows.
enum class TrayPicture {
    Stopped,
    Connected,
    // Running but not (yet) connected, on the way up or down, or a problem shown.
    Trouble,
};

// An entry of the icon's menu; ShowWindow is also what a click on the icon does.
enum class TrayCommand { ShowWindow, Start, Stop, Quit };

// What the icon shows, derived from the window's state alone.
struct TrayView {
    TrayPicture picture = TrayPicture::Stopped;
    // The status line and, once the edge has printed it, its address.
    std::string tooltip;
    // In order: "Show Kestrune", then "Start" or "Stop" where the window shows
    // that button, then "Quit".
    std::vector<TrayCommand> menu;
    bool operator==(const TrayView&) const = default;
};

TrayView tray_view(const KestruneGui& gui);

std::string_view menu_label(TrayCommand command);

}  // namespace kestrune_gui
