/*
 * Compares the view and problem with those remembered from the previous call and returns at most
 * one notice, with a new problem taking precedence over a connection change.
 */
#include "main/tray/tray_notices.hpp"

#include <utility>

#include "main/window/gui.hpp"
#include "text/shown_text.hpp"

namespace kestrune_gui {

std::optional<TrayNotice> TrayNotices::next(const KestruneGui& gui, const TrayView& view) {
    const bool connected = view.picture == TrayPicture::Connected;
    // Both memories are updated before any return, so a drop reported as a problem is not reported
    // again next time.
    const bool was_connected = std::exchange(connected_, connected);
    const bool new_problem = gui.problem && gui.problem != problem_;
    problem_ = gui.problem;
    // A problem that ends a connection says more than the drop itself.
    if (new_problem) return TrayNotice{"VPN problem", shown_text(gui.problem->text)};
    if (connected && !was_connected) return TrayNotice{"VPN connected", view.tooltip};
    const bool asked_to_stop = gui.status == Status::StoppingN2N || gui.exit_started;
    if (was_connected && !connected && !asked_to_stop) return TrayNotice{"VPN disconnected", view.tooltip};
    return std::nullopt;
}

}  // namespace kestrune_gui
