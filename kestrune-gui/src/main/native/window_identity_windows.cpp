#include "main/native/window_identity.hpp"

namespace kestrune_gui {

// GLFW takes the exe's icon resource (GLFW_ICON) for the window; Windows knows
// the program by its exe.
void hint_window_identity() {}
void set_window_icon(GLFWwindow*) {}

}  // namespace kestrune_gui
