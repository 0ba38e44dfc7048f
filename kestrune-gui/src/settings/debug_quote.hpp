#pragma once
#include <string>
#include <string_view>

namespace kestrune_gui::settings {

// Stands in for a secret in debug text; the same whatever the secret is.
inline constexpr std::string_view key_mask = "<redacted>";

// Double-quoted text with backslash escapes for quote, backslash and control
// characters (\n, \r, \t, \0, else \u{XX}); other bytes are kept as they are.
std::string debug_quote(std::string_view text);

}  // namespace kestrune_gui::settings
