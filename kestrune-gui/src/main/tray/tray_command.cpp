/*
 * Turns a tray command into a click on the GUI's state or an outcome for the runner; Start and
 * Stop look at the present status first, as the menu may be out of date.
 */
#include "main/tray/tray_command.hpp"

#include "main/window/gui.hpp"

namespace kestrune_gui {

TrayOutcome apply_tray_command(KestruneGui& gui, TrayCommand command) {
    switch (command) {
        case TrayCommand::ShowWindow: return TrayOutcome::ShowWindow;
        case TrayCommand::Start:
            if (gui.status == Status::Stopped) gui.click_start();
            return TrayOutcome::None;
        case TrayCommand::Stop:
            if (gui.status == Status::Running) gui.click_stop();
            return TrayOutcome::None;
        case TrayCommand::Quit: return TrayOutcome::Quit;
    }
    return TrayOutcome::None;
}

}  // namespace kestrune_gui
