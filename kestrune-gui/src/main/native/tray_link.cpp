/*
 * Works on both sides of each pass of the frame loop: icon commands act on the GUI state or the
 * window first, then the icon is compared with the resulting view.
 */
#include "main/native/tray_link.hpp"

#include <GLFW/glfw3.h>

#include "main/native/window_controls.hpp"
#include "main/tray/tray_command.hpp"
#include "main/window/gui.hpp"

namespace kestrune_gui {

// The posted empty event ends a wait in GLFW. shown_ is still empty here, so this first
// after_pass() sets the icon whatever the view.
TrayLink::TrayLink(KestruneGui& gui) : gui_(gui), icon_([] { glfwPostEmptyEvent(); }) { after_pass(); }

void TrayLink::before_pass(WindowControls& window) {
    for (const auto command : icon_.take_commands()) {
        switch (apply_tray_command(gui_, command)) {
            case TrayOutcome::ShowWindow: window.show(); break;
            case TrayOutcome::Quit: window.close(); break;
            case TrayOutcome::None: break;
        }
    }
    // Testing hidden() avoids a hide at each pass once the window is away.
    if (icon_.shown() && window.minimised() && !window.hidden()) window.hide();
    after_pass();
}

void TrayLink::after_pass() {
    auto view = tray_view(gui_);
    if (shown_ != view) {
        icon_.show(view);
        shown_ = view;
    }
    // Also when the icon stays as it is: a second problem while not connected.
    if (auto notice = notices_.next(gui_, view)) icon_.notify(*notice);
}

}  // namespace kestrune_gui
