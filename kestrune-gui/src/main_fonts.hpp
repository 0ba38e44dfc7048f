#pragma once

struct ImGuiIO;

namespace kestrune_gui {

// Loads a text font with emoji at the given pixel scale; the built-in font is
// the last fallback.
void load_fonts(ImGuiIO& io, float scale);

}  // namespace kestrune_gui
