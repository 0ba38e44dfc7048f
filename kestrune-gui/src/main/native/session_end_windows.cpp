#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
#include <windows.h>

#include "main/native/session_end.hpp"

namespace kestrune_gui {

namespace {

// The toolkit's window procedure and the callback, kept on the window itself.
constexpr const wchar_t* previous_procedure = L"kestrune.previous-procedure";
constexpr const wchar_t* end_callback = L"kestrune.session-end";

LRESULT CALLBACK session_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    const auto previous = reinterpret_cast<WNDPROC>(::GetPropW(window, previous_procedure));
    if (message == WM_QUERYENDSESSION) return TRUE;  // never refused
    if (message == WM_ENDSESSION && w == TRUE) {
        // Gone first, as at a close: the closing work waits for the edge's end.
        ::ShowWindow(window, SW_HIDE);
        // Wine sends the hide to the X server only when it looks for messages.
        MSG ignored;
        ::PeekMessageW(&ignored, nullptr, 0, 0, PM_NOREMOVE);
        if (const auto* on_end = static_cast<const std::function<void()>*>(::GetPropW(window, end_callback)))
            (*on_end)();
        return 0;
    }
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        ::RemovePropW(window, previous_procedure);
        ::RemovePropW(window, end_callback);
    }
    return ::CallWindowProcW(previous, window, message, w, l);
}

}  // namespace

void watch_session_end(GLFWwindow* window, const std::function<void()>& on_end) {
    HWND handle = glfwGetWin32Window(window);
    if (!handle) return;
    ::SetPropW(handle, end_callback, const_cast<std::function<void()>*>(&on_end));
    const auto previous = ::GetWindowLongPtrW(handle, GWLP_WNDPROC);
    ::SetPropW(handle, previous_procedure, reinterpret_cast<HANDLE>(previous));
    ::SetWindowLongPtrW(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(session_procedure));
}

}  // namespace kestrune_gui
