/*
 * Defines one string constant, shared by every file that includes it.
 */
#pragma once
#include <string_view>

namespace kestrune_gui {
inline constexpr std::string_view log_target = "kestrune_gui";
}
