#pragma once

struct GLFWwindow;

namespace kestrune_gui {

// What the frame loop lets others do to its open window, on the GUI thread.
class WindowControls {
public:
    explicit WindowControls(GLFWwindow* window) : window_(window) {}

    bool minimised() const;
    bool hidden() const;
    // Out of sight and off the taskbar; the frame loop goes on without drawing.
    void hide();
    // Shown, restored from a minimise and raised.
    void show();
    // As the window's close button does.
    void close();

private:
    GLFWwindow* window_;
};

}  // namespace kestrune_gui
