/*
 * Asks GLFW for the window's state at each call and keeps no copy.
 */
#include <GLFW/glfw3.h>

#include "main/native/window_controls.hpp"

namespace kestrune_gui {

bool WindowControls::minimised() const { return glfwGetWindowAttrib(window_, GLFW_ICONIFIED) == GLFW_TRUE; }

bool WindowControls::hidden() const { return glfwGetWindowAttrib(window_, GLFW_VISIBLE) == GLFW_FALSE; }

void WindowControls::hide() { glfwHideWindow(window_); }

void WindowControls::show() {
    glfwShowWindow(window_);
    if (minimised()) glfwRestoreWindow(window_);
    // Last, because GLFW wants the window visible and not iconified before it takes focus.
    glfwFocusWindow(window_);
}

void WindowControls::close() { glfwSetWindowShouldClose(window_, GLFW_TRUE); }

}  // namespace kestrune_gui
