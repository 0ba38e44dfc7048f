#pragma once
#include <functional>

struct GLFWwindow;

namespace kestrune_gui {

// Calls `on_end` when the window system ends the program's session: on Linux
// when the connection to the X server is lost (instead of libX11's exit(1)),
// on Windows when the user's session ends (WM_ENDSESSION, after which Windows
// may end the process at any time; the window is hidden first there). `on_end`
// does the closing work there and then ends the process; it must outlive the
// window.
void watch_session_end(GLFWwindow* window, const std::function<void()>& on_end);

}  // namespace kestrune_gui
