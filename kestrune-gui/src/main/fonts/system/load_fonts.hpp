#pragma once

struct ImGuiIO;

namespace kestrune_gui {

class FontFallback;

// The text size at a content scale of 1, in pixels.
inline constexpr float font_size_points = 15.0f;

// Adds to io.Fonts, at font_size_points times `scale`, a text font with the
// emoji the window's own texts use merged into it; the built-in font is the
// last fallback. The first font added is the one the window draws with.
// `fonts` finds installed fonts where the platform needs it to.
void load_fonts(ImGuiIO& io, float scale, FontFallback& fonts);

}  // namespace kestrune_gui
