#pragma once
#include <optional>
#include <string>

#include "main/tray/tray_view.hpp"
#include "messages/edge_problem.hpp"

namespace kestrune_gui {

struct KestruneGui;

// A short notification beside the icon.
struct TrayNotice {
    std::string title;
    std::string body;
    bool operator==(const TrayNotice&) const = default;
};

// Says when the VPN connects, when it drops and when a problem appears: once
// per change, never twice for the same state. A Stop the user asked for is
// no drop.
class TrayNotices {
public:
    // Called after each change of the window's state, with its tray view.
    std::optional<TrayNotice> next(const KestruneGui& gui, const TrayView& view);

private:
    bool connected_ = false;
    std::optional<worker_thread::EdgeProblem> problem_;
};

}  // namespace kestrune_gui
