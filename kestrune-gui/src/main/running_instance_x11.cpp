/*
 * Finds another process's window through the X server's window tree and asks for it to come to the
 * front. A window has to match by title, then by a process id other than this one's, and then by
 * that process's working directory as /proc gives it. X errors are ignored meanwhile, so a window
 * that vanishes just fails to match. The result tells whether a window was found, not whether it
 * was raised.
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "main/running_instance.hpp"

namespace kestrune_gui {

namespace {

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};
struct XFreer {
    void operator()(void* p) const { XFree(p); }
};

// The other program's windows may go while they are looked at.
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

// A property of 32-bit items, its first item.
std::optional<unsigned long> first_item(Display* d, Window w, Atom property, Atom type) {
    Atom got = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, property, 0, 1, False, type, &got, &format, &items, &after, &data) != Success || !data)
        return std::nullopt;
    std::unique_ptr<unsigned char, XFreer> owned(data);
    if (got != type || format != 32 || items < 1) return std::nullopt;
    // Xlib delivers items of format 32 as longs, even where a long has 64 bits.
    return *reinterpret_cast<unsigned long*>(data);
}

std::string title_of(Display* d, Window w) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    // The length counts units of 32 bits: 256 of them are at most 1024 bytes of title.
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 256, False, utf8, &type, &format, &items,
                           &after, &data) == Success &&
        data) {
        std::unique_ptr<unsigned char, XFreer> owned(data);
        if (type == utf8 && format == 8) return std::string(reinterpret_cast<char*>(data), items);
    }
    return {};
}

// The process works in this process's working directory.
bool works_here(unsigned long pid) {
    std::error_code error;
    const auto theirs = std::filesystem::path("/proc") / std::to_string(pid) / "cwd";
    // Compares the directories themselves, not their spelling, so a symbolic link does no harm. If
    // either cannot be read, the answer is false.
    return std::filesystem::equivalent(theirs, std::filesystem::current_path(error), error) && !error;
}

// The window titled so of a process in this folder: a top-level window, or
// one a window manager has put into its frame.
std::optional<Window> find_window(Display* d, Window parent, std::string_view title, int depth) {
    Window root = 0, up = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, parent, &root, &up, &children, &n)) return std::nullopt;
    std::unique_ptr<Window, XFreer> owned(children);
    const Atom pid_atom = XInternAtom(d, "_NET_WM_PID", False);
    // XQueryTree lists children from bottom to top, so counting down tries the topmost first.
    for (unsigned int i = n; i-- > 0;) {
        if (title_of(d, children[i]) == title) {
            const auto pid = first_item(d, children[i], pid_atom, XA_CARDINAL);
            if (pid && static_cast<pid_t>(*pid) != ::getpid() && works_here(*pid)) return children[i];
        }
        if (depth > 0)
            if (auto inner = find_window(d, children[i], title, depth - 1)) return inner;
    }
    return std::nullopt;
}

}  // namespace

bool show_running_instance(std::string_view title) {
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) return false;
    Display* d = display.get();
    const auto previous = XSetErrorHandler(ignore_x_errors);
    const Window root = DefaultRootWindow(d);
    // Depth 2 covers three levels: the root's children, their children and one level more.
    const auto window = find_window(d, root, title, 2);
    if (window) {
        if (first_item(d, root, XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False), XA_WINDOW)) {
            // A window manager raises and focuses it when asked, as a task bar asks.
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = *window;
            e.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
            e.xclient.format = 32;
            e.xclient.data.l[0] = 2;
            e.xclient.data.l[1] = CurrentTime;
            // Sent to the root with these masks, the event reaches the window manager, which
            // listens there, and not the window's own program.
            XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        } else {
            XMapRaised(d, *window);
            XSetInputFocus(d, *window, RevertToParent, CurrentTime);
        }
    }
    // Waits until the server has handled the requests, so their errors still meet ignore_x_errors
    // and not the handler restored next.
    XSync(d, False);
    XSetErrorHandler(previous);
    return window.has_value();
}

}  // namespace kestrune_gui
