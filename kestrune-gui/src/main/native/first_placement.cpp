/*
 * Picks the monitor a window lies on, hands the window's rectangle, its frame and that monitor's
 * work area to fit_to_work_area, and applies the result before the window is shown, so that no
 * jump is seen.
 */
#include "main/native/first_placement.hpp"

#include <GLFW/glfw3.h>

#include "main/window/window_placement.hpp"

namespace kestrune_gui {

namespace {

ScreenRect work_area(GLFWmonitor* monitor) {
    ScreenRect area;
    glfwGetMonitorWorkarea(monitor, &area.x, &area.y, &area.width, &area.height);
    return area;
}

bool contains(const ScreenRect& area, int x, int y) {
    // The right and bottom edges are outside: with x 0 and width 1920, 1919 is in and 1920 falls
    // to a monitor beside it.
    return x >= area.x && y >= area.y && x < area.x + area.width && y < area.y + area.height;
}

// The monitor whose work area holds the window's top left corner, else the primary one.
GLFWmonitor* monitor_of(const ScreenRect& window) {
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    for (int i = 0; i < count; ++i)
        if (contains(work_area(monitors[i]), window.x, window.y)) return monitors[i];
    // Null when no monitor is connected; show_in_work_area then shows the window where it is.
    return glfwGetPrimaryMonitor();
}

}  // namespace

void show_in_work_area(GLFWwindow* window) {
    ScreenRect placed;
    glfwGetWindowPos(window, &placed.x, &placed.y);
    glfwGetWindowSize(window, &placed.width, &placed.height);
    if (GLFWmonitor* monitor = monitor_of(placed)) {
        const ScreenRect area = work_area(monitor);
        FrameExtents frame;
        glfwGetWindowFrameSize(window, &frame.left, &frame.top, &frame.right, &frame.bottom);
        // A failed query leaves an empty area, which nothing could fit.
        if (area.width > 0 && area.height > 0) {
            const ScreenRect fitted = fit_to_work_area(placed, frame, area);
            if (fitted.width != placed.width || fitted.height != placed.height)
                glfwSetWindowSize(window, fitted.width, fitted.height);
            if (fitted.x != placed.x || fitted.y != placed.y) glfwSetWindowPos(window, fitted.x, fitted.y);
        }
    }
    glfwShowWindow(window);
}

}  // namespace kestrune_gui
