#pragma once
#include <vector>

#include "main/window/key_press.hpp"

struct GLFWwindow;

namespace kestrune_gui {

// Counts the window's key presses for the next frame, beside ImGui's own key
// handling (its callback is called first). Made after ImGui's GLFW backend is
// set up on the window and gone before it is shut down. One at a time: it
// finds itself through ImGui's user data.
class KeyListener {
public:
    explicit KeyListener(GLFWwindow* window);
    ~KeyListener();
    KeyListener(const KeyListener&) = delete;
    KeyListener& operator=(const KeyListener&) = delete;

    // The presses since the last call, oldest first.
    std::vector<KeyPress> take();

private:
    using Callback = void (*)(GLFWwindow*, int, int, int, int);
    static void on_key(GLFWwindow* window, int key, int scancode, int action, int mods);

    GLFWwindow* window_;
    Callback chained_ = nullptr;
    std::vector<KeyPress> presses_;
};

}  // namespace kestrune_gui
