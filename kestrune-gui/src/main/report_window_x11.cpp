/*
 * Draws a report with plain Xlib calls in a window of fixed size and blocks in its own event loop
 * until that window is closed. The text is wrapped and measured before the window is made, and
 * each redraw reuses that layout. The connection and what is made on it have owners that release
 * them on return, so their order of declaration matters. Without a display or a font the function
 * returns with nothing shown.
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "main/report_window.hpp"
#include "main/startup.hpp"

namespace kestrune_gui {

namespace {

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};

// The font and the graphics context go before their display.
struct FontFreer {
    Display* display;
    void operator()(XFontStruct* f) const { XFreeFont(display, f); }
};
struct GcFreer {
    Display* display;
    void operator()(GC gc) const { XFreeGC(display, gc); }
};
using GcPtr = std::unique_ptr<std::remove_pointer_t<GC>, GcFreer>;

class WindowDestroyer {
public:
    WindowDestroyer(Display* d, Window w) : display_(d), window_(w) {}
    ~WindowDestroyer() { XDestroyWindow(display_, window_); }
    WindowDestroyer(const WindowDestroyer&) = delete;
    WindowDestroyer& operator=(const WindowDestroyer&) = delete;

private:
    Display* display_;
    Window window_;
};

// The report is on standard error already: a server that goes away ends the
// start with its status, not with Xlib's exit(1).
int end_on_io_error(Display*) { _exit(exit_status_startup_failed); }

// Another client may destroy the window before it is destroyed here.
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

// Until after the display is closed, which reports the last errors.
class ErrorHandlers {
public:
    // Xlib keeps one handler of each kind for the whole process, so those found here are put back
    // afterwards.
    ErrorHandlers() : previous_(XSetErrorHandler(ignore_x_errors)), previous_io_(XSetIOErrorHandler(end_on_io_error)) {}
    ~ErrorHandlers() {
        XSetIOErrorHandler(previous_io_);
        XSetErrorHandler(previous_);
    }
    ErrorHandlers(const ErrorHandlers&) = delete;
    ErrorHandlers& operator=(const ErrorHandlers&) = delete;

private:
    XErrorHandler previous_;
    XIOErrorHandler previous_io_;
};

constexpr std::size_t line_columns = 64;
constexpr int margin = 16;
constexpr std::string_view button_label = "Close";

// The text cut at spaces into lines of at most line_columns.
std::vector<std::string> wrap(std::string_view text) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        // Without a further space the word runs to the end of the text, and the next value of at
        // lies past it, which ends the loop.
        const auto space = std::min(text.find(' ', at), text.size());
        const auto word = text.substr(at, space - at);
        // The 1 is the joining space: a line of 60 takes a word of 3 to reach 64, while a word of
        // 4 would make 65 and starts the next line. An empty line takes a word of any length, so
        // words are not cut.
        if (!line.empty() && line.size() + 1 + word.size() > line_columns) {
            lines.push_back(std::move(line));
            // A moved-from string has no promised content; this makes it empty again.
            line.clear();
        }
        if (!line.empty()) line += ' ';
        line += word;
        at = space + 1;
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

int width_of(XFontStruct* f, std::string_view s) { return XTextWidth(f, s.data(), static_cast<int>(s.size())); }

// The fixed font every X server has, larger where the server has it.
XFontStruct* load_font(Display* d) {
    // Tried in this order; null only when the server has neither.
    for (const char* name : {"-misc-fixed-medium-r-normal--18-*-*-*-*-*-iso8859-1", "fixed"})
        if (XFontStruct* f = XLoadQueryFont(d, name)) return f;
    return nullptr;
}

void set_text_property(Display* d, Window w, const char* name, std::string_view value) {
    // Format 8 makes the length a count of bytes, so value needs no terminator.
    XChangeProperty(d, w, XInternAtom(d, name, False), XInternAtom(d, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(value.data()), static_cast<int>(value.size()));
}

}  // namespace

void show_report_window(std::string_view title, std::string_view text) {
    // Declared first and so destroyed last: the graphics context goes first, then the window, the
    // font and the display.
    const ErrorHandlers handlers;
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) return;
    Display* d = display.get();
    std::unique_ptr<XFontStruct, FontFreer> font(load_font(d), FontFreer{d});
    if (!font) return;
    XFontStruct* f = font.get();

    const auto lines = wrap(text);
    const int line_height = f->ascent + f->descent + 2;
    int text_width = 0;
    for (const auto& line : lines) text_width = std::max(text_width, width_of(f, line));
    const int button_width = width_of(f, button_label) + 4 * margin;
    const int button_height = line_height + margin;
    const int width = std::max(text_width, button_width) + 2 * margin;
    const int text_height = static_cast<int>(lines.size()) * line_height;
    // Three lines of 20 pixels give a button_height of 36 and a height of 16 + 60 + 16 + 36 + 16 =
    // 144; button_y is then 92, one margin below the text.
    const int height = margin + text_height + margin + button_height + margin;
    const int button_x = (width - button_width) / 2;
    const int button_y = height - margin - button_height;

    const int screen = DefaultScreen(d);
    // A window larger than the screen starts at its left or top edge instead of at a negative
    // position.
    const int x = std::max(0, (DisplayWidth(d, screen) - width) / 2);
    const int y = std::max(0, (DisplayHeight(d, screen) - height) / 2);
    const unsigned long dark = BlackPixel(d, screen), light = WhitePixel(d, screen);
    const Window window = XCreateSimpleWindow(d, RootWindow(d, screen), x, y, static_cast<unsigned>(width),
                                              static_cast<unsigned>(height), 0, light, dark);
    const WindowDestroyer destroyer(d, window);

    // The copy supplies the terminator, which a string_view does not promise.
    XStoreName(d, window, std::string(title).c_str());
    // No _NET_WM_PID goes with it, so a search by show_running_instance passes over this window
    // even when the title matches.
    set_text_property(d, window, "_NET_WM_NAME", title);
    XClassHint class_hint{const_cast<char*>("kestrune"), const_cast<char*>("Kestrune")};
    XSetClassHint(d, window, &class_hint);
    // A fixed size, where it was put.
    XSizeHints size{};
    size.flags = PPosition | PMinSize | PMaxSize;
    size.x = x;
    size.y = y;
    size.min_width = size.max_width = width;
    size.min_height = size.max_height = height;
    XSetWMNormalHints(d, window, &size);
    const Atom dialog = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    // Format 32 means an array of long to Xlib, whatever the width of long; an Atom is an unsigned
    // long, so its address fits.
    XChangeProperty(d, window, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&dialog), 1);
    Atom delete_window = XInternAtom(d, "WM_DELETE_WINDOW", False);
    // With this the window manager sends a message when the user closes the window, instead of
    // possibly cutting the connection. The loop compares that message with the same atom.
    XSetWMProtocols(d, window, &delete_window, 1);
    // Selected before the window is mapped; otherwise the first Expose could be missed and the
    // text not drawn.
    XSelectInput(d, window, ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask);

    GcPtr gc(XCreateGC(d, window, 0, nullptr), GcFreer{d});
    XSetFont(d, gc.get(), f->fid);
    XSetForeground(d, gc.get(), light);
    XSetBackground(d, gc.get(), dark);

    const auto draw = [&] {
        XClearWindow(d, window);
        for (std::size_t i = 0; i < lines.size(); ++i)
            XDrawString(d, window, gc.get(), margin, margin + static_cast<int>(i) * line_height + f->ascent,
                        lines[i].data(), static_cast<int>(lines[i].size()));
        // X draws the outline one pixel beyond the width and height given, so one less keeps it
        // inside the area on_button accepts.
        XDrawRectangle(d, window, gc.get(), button_x, button_y, static_cast<unsigned>(button_width - 1),
                       static_cast<unsigned>(button_height - 1));
        XDrawString(d, window, gc.get(), button_x + (button_width - width_of(f, button_label)) / 2,
                    button_y + (button_height - line_height) / 2 + f->ascent + 1, button_label.data(),
                    static_cast<int>(button_label.size()));
    };
    const auto on_button = [&](int px, int py) {
        return px >= button_x && px < button_x + button_width && py >= button_y && py < button_y + button_height;
    };

    XMapRaised(d, window);
    bool pressed = false;
    for (bool open = true; open;) {
        XEvent e;
        XNextEvent(d, &e);
        switch (e.type) {
            case Expose:
                // count tells how many exposures of the series still follow; since draw repaints
                // everything, once at the last is enough.
                if (e.xexpose.count == 0) draw();
                break;
            // A press elsewhere or with another button also clears an earlier one.
            case ButtonPress: pressed = e.xbutton.button == Button1 && on_button(e.xbutton.x, e.xbutton.y); break;
            case ButtonRelease:
                // A press and its release on the button, as buttons work.
                open = !(pressed && e.xbutton.button == Button1 && on_button(e.xbutton.x, e.xbutton.y));
                pressed = false;
                break;
            case KeyPress: {
                // Index 0 is the key's symbol without modifiers, so a held Shift changes nothing.
                const KeySym key = XLookupKeysym(&e.xkey, 0);
                open = key != XK_Return && key != XK_KP_Enter && key != XK_Escape && key != XK_space;
                break;
            }
            case ClientMessage: open = static_cast<Atom>(e.xclient.data.l[0]) != delete_window; break;
            // The window is gone already; WindowDestroyer's request then fails and ignore_x_errors
            // swallows the error.
            case DestroyNotify: open = false; break;
            default: break;
        }
    }
}

}  // namespace kestrune_gui
