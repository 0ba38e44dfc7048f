/*
 * Derives picture, tooltip and menu afresh from the window's state on each call and stores
 * nothing, so two results can be compared to detect a change.
 */
#include "main/tray/tray_view.hpp"

#include "main/window/gui.hpp"

namespace kestrune_gui {

namespace {

// Connected as the side panel says it: the supernode answers the running
// edge and no problem says the VPN cannot work.
bool connected(const KestruneGui& gui) {
    // The edge_view test must precede the access through it.
    return gui.status == Status::Running && gui.edge_view && gui.edge_view->supernode_connected && !gui.problem;
}

TrayPicture picture_of(const KestruneGui& gui) {
    if (connected(gui)) return TrayPicture::Connected;
    // A stopped edge with a problem still falls through to Trouble.
    if (gui.status == Status::Stopped && !gui.problem) return TrayPicture::Stopped;
    return TrayPicture::Trouble;
}

}  // namespace

TrayView tray_view(const KestruneGui& gui) {
    TrayView view{.picture = picture_of(gui), .tooltip = "Status: " + std::string(status_text(gui.status)), .menu = {}};
    if (gui.edge_view && !gui.edge_view->address.empty()) view.tooltip += "\nAddress: " + gui.edge_view->address.str();
    view.menu.push_back(TrayCommand::ShowWindow);
    // At most one of Start and Stop is added; in any other status the menu is just ShowWindow and
    // Quit.
    if (gui.status == Status::Stopped) view.menu.push_back(TrayCommand::Start);
    if (gui.status == Status::Running) view.menu.push_back(TrayCommand::Stop);
    view.menu.push_back(TrayCommand::Quit);
    return view;
}

std::string_view menu_label(TrayCommand command) {
    switch (command) {
        case TrayCommand::ShowWindow: return "Show Kestrune";
        case TrayCommand::Start: return "Start";
        case TrayCommand::Stop: return "Stop";
        case TrayCommand::Quit: return "Quit";
    }
    // Only a value outside the enum gets here.
    return "";
}

}  // namespace kestrune_gui
