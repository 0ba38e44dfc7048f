#include <imgui.h>

#include "main_fonts.hpp"

namespace kestrune_gui {

void load_fonts(ImGuiIO& io, float) { io.Fonts->AddFontDefault(); }

}  // namespace kestrune_gui
