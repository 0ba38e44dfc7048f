/*
 * Turns the nested optional into row text: an empty outer level means no result yet, an empty
 * inner one a failed fetch.
 */
#include "main/window/update_text.hpp"

#include "text/shown_text.hpp"

namespace kestrune_gui {

std::optional<std::string> update_text(const std::optional<std::optional<worker_thread::UpdateInfo>>& info) {
    if (!info) return std::nullopt;
    if (!*info) return std::string("❌ fetching version failed");
    return "📢 new version: " + kestrune_gui::shown_text((*info)->version);
}

}  // namespace kestrune_gui
