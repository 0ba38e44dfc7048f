/*
 * Talks to an X server over one connection, opened by the constructor and shared by the methods.
 * find and wait_shown turn a title into a window id, which the pixel, pointer and button methods
 * then take. Without a connection they return none or false. X errors are swallowed, so reading a
 * window that has gone gives an empty result instead of ending the process.
 */
#include "window_probe.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "fixtures/display/x11_window_title.hpp"

namespace kestrune_bench {

namespace {

// A window that goes away between two requests is no reason to stop.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

Display* as_display(void* d) { return static_cast<Display*>(d); }

}  // namespace

void WindowProbe::DisplayCloser::operator()(void* d) const { XCloseDisplay(as_display(d)); }

WindowProbe::WindowProbe(const std::string& display) {
    // The handler is process-wide and replaces Xlib's default, which exits on an error.
    XSetErrorHandler(ignore_x_error);
    // Gives a starting server time: 50 tries with 49 sleeps of 20 ms between them, about one
    // second, before display_ stays null.
    for (int attempt = 0; attempt < 50 && !display_; ++attempt) {
        if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        display_ = XOpenDisplay(display.c_str());
    }
    if (!display_) return;
    // owner_ closes the connection; display_ is the plain pointer the methods use.
    owner_.reset(display_);
    // Notes of windows mapped from now on, for wait_shown.
    Display* d = as_display(display_);
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    XFlush(d);
}

WindowProbe::~WindowProbe() = default;

std::optional<unsigned long> WindowProbe::find(const std::string& title) const {
    if (!display_) return std::nullopt;
    Display* d = as_display(display_);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return std::nullopt;
    const std::vector<Window> list(children, children + count);
    if (children) XFree(children);
    for (Window w : list) {
        XWindowAttributes attrs;
        // A window destroyed since XQueryTree gives zero here and is passed over.
        if (XGetWindowAttributes(d, w, &attrs) && attrs.map_state == IsViewable &&
            kestrune_test::window_title(d, w) == title)
            return static_cast<unsigned long>(w);
    }
    return std::nullopt;
}

std::optional<unsigned long> WindowProbe::wait_shown(const std::string& title,
                                                     std::chrono::steady_clock::time_point deadline) {
    if (!display_) return std::nullopt;
    Display* d = as_display(display_);
    for (;;) {
        // Xlib's own queue is emptied before the sleep below: poll watches only the socket, and an
        // event already read from it would not wake it.
        while (XPending(d) > 0) {
            XEvent event;
            XNextEvent(d, &event);
            if (event.type == MapNotify && kestrune_test::window_title(d, event.xmap.window) == title)
                return static_cast<unsigned long>(event.xmap.window);
        }
        if (auto w = find(title)) return w;  // shown before we listened, or the title came late
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Tested after find, so even a deadline already past gets one full look.
        if (left.count() <= 0) return std::nullopt;
        // At most 50 ms, because a late title brings no event selected here, and because find's
        // round trips may have moved events from the socket into Xlib's queue.
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(std::min<long>(left.count(), 50)));
    }
}

std::optional<unsigned long> WindowProbe::pixel(unsigned long window, int x, int y) const {
    if (!display_) return std::nullopt;
    XImage* image = XGetImage(as_display(display_), window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return std::nullopt;
    // Keeps the low 24 bits: 0xFF0E0E0E becomes 0x0E0E0E, which equals imgui_window_background.
    const unsigned long value = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return value;
}

std::optional<Pixels> WindowProbe::grab(unsigned long window, int width, int height) const {
    return grab(window, 0, 0, width, height);
}

std::optional<Pixels> WindowProbe::grab(unsigned long window, int x, int y, int width, int height) const {
    if (!display_) return std::nullopt;
    Display* d = as_display(display_);
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(d, window, &attrs)) return std::nullopt;
    // XGetImage fails as a whole if the area leaves the window, so the size is clipped first. In a
    // window 300 wide, 400 from x = 0 becomes 300; from x = 350 it becomes -50 and is refused
    // below.
    width = std::min(width, attrs.width - x);
    height = std::min(height, attrs.height - y);
    if (x < 0 || y < 0 || width <= 0 || height <= 0) return std::nullopt;
    XImage* image =
        XGetImage(d, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) return std::nullopt;
    Pixels p{width, height, {}};
    p.rgb.reserve(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height));
    for (int row = 0; row < p.height; ++row)
        for (int column = 0; column < p.width; ++column) p.rgb.push_back(XGetPixel(image, column, row) & 0xFFFFFF);
    XDestroyImage(image);
    return p;
}

bool WindowProbe::move_pointer(unsigned long window, int x, int y) const {
    if (!display_) return false;
    Display* d = as_display(display_);
    XWarpPointer(d, None, window, 0, 0, 0, 0, x, y);
    // Waits until the server has handled the move, so a button event sent next comes after it.
    XSync(d, False);
    return true;
}

bool WindowProbe::send_button(unsigned long window, int x, int y, bool press) const {
    if (!display_) return false;
    Display* d = as_display(display_);
    Window child = 0;
    int root_x = 0, root_y = 0;
    XTranslateCoordinates(d, window, DefaultRootWindow(d), x, y, &root_x, &root_y, &child);
    XEvent event{};
    XButtonEvent& b = event.xbutton;
    b.window = window;
    b.root = DefaultRootWindow(d);
    b.x = x;
    b.y = y;
    b.x_root = root_x;
    b.y_root = root_y;
    b.button = Button1;
    b.same_screen = True;
    b.time = CurrentTime;
    b.type = press ? ButtonPress : ButtonRelease;
    // X reports the state just before the event: no button held at a press, Button1 held at a
    // release.
    b.state = press ? 0 : Button1Mask;
    const bool sent = XSendEvent(d, window, True, press ? ButtonPressMask : ButtonReleaseMask, &event) != 0;
    XFlush(d);
    return sent;
}

bool WindowProbe::click(unsigned long window, int x, int y) const {
    return send_button(window, x, y, true) && send_button(window, x, y, false);
}

bool WindowProbe::drag(unsigned long window, int x, int y, int to_x, int to_y) const {
    constexpr int steps = 4;
    // Apart, so that the press, each move and the release land in frames of their own.
    constexpr auto pause = std::chrono::milliseconds(100);
    if (!move_pointer(window, x, y) || !send_button(window, x, y, true)) return false;
    for (int i = 1; i <= steps; ++i) {
        std::this_thread::sleep_for(pause);
        // Multiplying before dividing keeps rounding from adding up, and the last step lands on
        // the target: a distance of 10 gives offsets 2, 5, 7 and 10.
        move_pointer(window, x + (to_x - x) * i / steps, y + (to_y - y) * i / steps);
    }
    std::this_thread::sleep_for(pause);
    return send_button(window, to_x, to_y, false);
}

}  // namespace kestrune_bench
