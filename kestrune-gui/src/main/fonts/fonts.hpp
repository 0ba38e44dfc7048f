#pragma once

struct ImGuiIO;

namespace kestrune_gui {

// The text size at a content scale of 1, in pixels.
inline constexpr float font_size_points = 15.0f;

// Adds to io.Fonts, at font_size_points times `scale`, a text font with the
// emoji the window's own texts use merged into it; the built-in font is the
// last fallback. The first font added is the one the window draws with.
void load_fonts(ImGuiIO& io, float scale);

}  // namespace kestrune_gui
