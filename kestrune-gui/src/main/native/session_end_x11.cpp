#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>

#include "main/native/session_end.hpp"

namespace kestrune_gui {

namespace {

// libX11's own handler would print the loss and exit(1) at once; this one
// says the same and returns, so that libX11 goes on to the exit handler below.
int report_connection_lost(Display* display) {
    std::fprintf(stderr, "X connection to %s broken (explicit kill or server shutdown).\n", DisplayString(display));
    return 0;
}

// The display cannot be used again, so the closing work runs here and never
// returns to Xlib.
void on_connection_lost(Display*, void* on_end) {
    (*static_cast<const std::function<void()>*>(on_end))();
    ::_exit(1);  // on_end ends the process; this is only in case it did not
}

}  // namespace

void watch_session_end(GLFWwindow*, const std::function<void()>& on_end) {
    if (Display* display = glfwGetX11Display()) {
        XSetIOErrorHandler(report_connection_lost);
        XSetIOErrorExitHandler(display, on_connection_lost, const_cast<std::function<void()>*>(&on_end));
    }
}

}  // namespace kestrune_gui
