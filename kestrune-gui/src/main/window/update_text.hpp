#pragma once
#include <optional>
#include <string>

#include "messages/update_info.hpp"

namespace kestrune_gui {

// The update check's result as the version row shows it: nothing before it
// came, "❌ fetching version failed", or "📢 new version: " and the version
// made fit to draw.
std::optional<std::string> update_text(const std::optional<std::optional<worker_thread::UpdateInfo>>& info);

}  // namespace kestrune_gui
