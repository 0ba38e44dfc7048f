#include <GLFW/glfw3.h>

#include <vector>

#include "main/native/window_icon_pixels.hpp"
#include "main/native/window_identity.hpp"

namespace kestrune_gui {

void hint_window_identity() {
    // Without them GLFW names the class after the title, which no menu entry
    // can match by a plain word.
    glfwWindowHintString(GLFW_X11_CLASS_NAME, window_class_name);
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, window_instance_name);
}

void set_window_icon(GLFWwindow* window) {
    std::vector<GLFWimage> images;
    for (const WindowIconImage& image : window_icon_images())
        // GLFW only reads the pixels.
        images.push_back(GLFWimage{image.size, image.size, const_cast<unsigned char*>(image.rgba)});
    glfwSetWindowIcon(window, static_cast<int>(images.size()), images.data());
}

}  // namespace kestrune_gui
