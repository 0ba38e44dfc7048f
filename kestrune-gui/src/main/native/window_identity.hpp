#pragma once

struct GLFWwindow;

namespace kestrune_gui {

// The class the window system and the desktop's menu entry know the program
// by (WM_CLASS on X11: instance "kestrune", class "Kestrune").
inline constexpr const char* window_instance_name = "kestrune";
inline constexpr const char* window_class_name = "Kestrune";

// Before the window is created: its class hints.
void hint_window_identity();

// Once it exists: its icon. On Windows the exe's own icon resource serves.
void set_window_icon(GLFWwindow* window);

}  // namespace kestrune_gui
