// The window's state brings Asio, which includes winsock2.h before windows.h.
#include "main/window/gui.hpp"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "main/tray/tray_icon.hpp"
#include "main/tray/tray_pixels.hpp"
#include "platform/unique_handle.hpp"
#include "platform/windows_text.hpp"

namespace kestrune_gui {

namespace {

// Each traits struct tells UniqueHandle which value is empty and how to release the handle.
// Windows lets only the thread that created a window destroy it, so a TrayIcon must be made and
// destroyed on the same thread.
struct WindowTraits {
    using native_type = HWND;
    static HWND none() { return nullptr; }
    static bool holds(HWND h) { return h != nullptr; }
    static void close(HWND h) { ::DestroyWindow(h); }
};
struct IconTraits {
    using native_type = HICON;
    static HICON none() { return nullptr; }
    static bool holds(HICON h) { return h != nullptr; }
    static void close(HICON h) { ::DestroyIcon(h); }
};
struct BitmapTraits {
    using native_type = HBITMAP;
    static HBITMAP none() { return nullptr; }
    static bool holds(HBITMAP h) { return h != nullptr; }
    static void close(HBITMAP h) { ::DeleteObject(h); }
};
struct MenuTraits {
    using native_type = HMENU;
    static HMENU none() { return nullptr; }
    static bool holds(HMENU h) { return h != nullptr; }
    static void close(HMENU h) { ::DestroyMenu(h); }
};
using Window = platform::UniqueHandle<WindowTraits>;
using Icon = platform::UniqueHandle<IconTraits>;
using Bitmap = platform::UniqueHandle<BitmapTraits>;
using Menu = platform::UniqueHandle<MenuTraits>;

constexpr wchar_t window_class[] = L"KestruneTrayWindow";
// Together with the window handle this identifies the icon, so adding, changing and deleting must
// all use the same pair.
constexpr UINT icon_id = 1;
// WM_APP starts the range left to applications, so this cannot clash with a system message such as
// WM_COMMAND.
constexpr UINT callback_message = WM_APP + 1;
// Menu entries are this plus their TrayCommand.
constexpr UINT first_menu_id = 100;

// The rendered size nearest above the small icon size the system asks for.
const TrayPixels& pixels_for(TrayPicture picture) {
    // The span views static arrays sorted by size, so the returned reference outlives this local.
    // A wanted size of 20 gives the 24 px picture; 64 exceeds them all and falls back to the last,
    // 48 px.
    const auto sizes = tray_pixels(picture);
    const int wanted = ::GetSystemMetrics(SM_CXSMICON);
    for (const auto& p : sizes)
        if (p.size >= wanted) return p;
    return sizes.back();
}

// Returns an empty Icon when the bitmap cannot be made.
Icon make_icon(const TrayPixels& pixels) {
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof(header);
    header.bV5Width = pixels.size;
    header.bV5Height = -pixels.size;  // top down
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    // Read as little-endian 32-bit values, these masks put the bytes in memory as blue, green,
    // red, alpha.
    header.bV5RedMask = 0x00ff0000;
    header.bV5GreenMask = 0x0000ff00;
    header.bV5BlueMask = 0x000000ff;
    header.bV5AlphaMask = 0xff000000;
    void* bits = nullptr;
    Bitmap colour(
        ::CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!colour || !bits) return Icon{};
    auto* out = static_cast<std::uint8_t*>(bits);
    // Swaps red and blue on the way: opaque red ff 00 00 ff is stored as 00 00 ff ff. Rows of
    // 32-bit pixels need no padding, so one run covers the picture. The bitmap has room for size *
    // size * 4 bytes, which rgba must not exceed.
    for (std::size_t i = 0; i + 3 < pixels.rgba.size(); i += 4) {
        out[i + 0] = pixels.rgba[i + 2];
        out[i + 1] = pixels.rgba[i + 1];
        out[i + 2] = pixels.rgba[i + 0];
        out[i + 3] = pixels.rgba[i + 3];
    }
    // CreateIconIndirect requires a mask even though the colour bitmap carries alpha. It copies
    // both bitmaps, so they may be released on return.
    Bitmap mask(::CreateBitmap(pixels.size, pixels.size, 1, 1, nullptr));
    ICONINFO info{.fIcon = TRUE, .xHotspot = 0, .yHotspot = 0, .hbmMask = mask.get(), .hbmColor = colour.get()};
    return Icon(::CreateIconIndirect(&info));
}

template <std::size_t N>
void copy_text(wchar_t (&to)[N], std::string_view utf8) {
    const std::wstring text = platform::to_utf16(utf8, false);
    // Cuts what does not fit and keeps one place for the terminator: a field of 128 takes at most
    // 127 UTF-16 units.
    const std::size_t n = std::min(text.size(), N - 1);
    std::wmemcpy(to, text.data(), n);
    to[n] = L'\0';
}

}  // namespace

// Lives on the heap at a fixed address, because the window's user data points to it for as long as
// messages may arrive.
struct TrayIcon::Impl {
    explicit Impl(std::function<void()> w) : wake(std::move(w)) {}

    std::function<void()> wake;
    UINT taskbar_created = ::RegisterWindowMessageW(L"TaskbarCreated");
    Window window;
    Icon icon;
    // Follows the result of the last NIM_ADD. While false, notices are dropped and the next show()
    // tries to add the icon again.
    bool added = false;
    std::optional<TrayView> view;
    std::vector<TrayCommand> commands;

    // Fills the fields common to every call to the shell; flags say which of them it should read.
    // The window and icon_id count regardless, so deletion passes 0.
    NOTIFYICONDATAW data(UINT flags) const {
        NOTIFYICONDATAW d{};
        d.cbSize = sizeof(d);
        d.hWnd = window.get();
        d.uID = icon_id;
        d.uFlags = flags;
        d.uCallbackMessage = callback_message;
        d.hIcon = icon.get();
        if (view) copy_text(d.szTip, std::string(app_name) + "\n" + view->tooltip);
        return d;
    }

    // Added again when the notification area is made anew (Explorer restarted).
    void add() {
        auto d = data(NIF_MESSAGE | NIF_ICON | NIF_TIP);
        added = ::Shell_NotifyIconW(NIM_ADD, &d) != FALSE;
    }

    // Queues before waking, so that a wake that collects at once already finds the command.
    void command(TrayCommand c) {
        commands.push_back(c);
        if (wake) wake();
    }

    // The choice is not returned here: it reaches handle() as WM_COMMAND with the entry's id.
    // TrackPopupMenuEx dispatches messages while the menu is open, so handle() can run inside this
    // call.
    void open_menu() {
        if (!view) return;
        Menu menu(::CreatePopupMenu());
        if (!menu) return;
        for (const auto c : view->menu) {
            // Sets Quit apart from the entries above it.
            if (c == TrayCommand::Quit) ::AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
            ::AppendMenuW(menu.get(), MF_STRING, first_menu_id + static_cast<UINT>(c),
                          platform::to_utf16(menu_label(c), false).c_str());
        }
        ::SetMenuDefaultItem(menu.get(), first_menu_id + static_cast<UINT>(TrayCommand::ShowWindow), FALSE);
        POINT at{};
        ::GetCursorPos(&at);
        // Without the foreground the menu would not close on a click elsewhere.
        ::SetForegroundWindow(window.get());
        ::TrackPopupMenuEx(menu.get(), TPM_RIGHTBUTTON, at.x, at.y, window.get(), nullptr);
        ::PostMessageW(window.get(), WM_NULL, 0, 0);
    }

    // Takes three kinds of message, the icon's events, menu choices and the taskbar's return, and
    // leaves the rest to Windows.
    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == callback_message) {
            // The low word of lparam holds the mouse or keyboard event that happened on the icon.
            switch (LOWORD(lparam)) {
                case WM_LBUTTONUP:
                case NIN_SELECT:
                case NIN_KEYSELECT: command(TrayCommand::ShowWindow); break;
                case WM_RBUTTONUP:
                case WM_CONTEXTMENU: open_menu(); break;
                default: break;
            }
            return 0;
        }
        if (message == WM_COMMAND) {
            const UINT id = LOWORD(wparam);
            // Accepts 100 (ShowWindow) to 103 (Quit) and so relies on Quit being the last
            // TrayCommand. Id 102 becomes 2, Stop.
            if (id >= first_menu_id && id <= first_menu_id + static_cast<UINT>(TrayCommand::Quit))
                command(static_cast<TrayCommand>(id - first_menu_id));
            return 0;
        }
        // A failed registration leaves 0, which is also WM_NULL, the message open_menu() posts;
        // without the second test that would add the icon again.
        if (message == taskbar_created && taskbar_created != 0) {
            add();
            return 0;
        }
        return ::DefWindowProcW(window.get(), message, wparam, lparam);
    }

    static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
        auto* self = reinterpret_cast<Impl*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        // CreateWindowExW already sends messages before the constructor has stored the pointer;
        // those get the default handling.
        if (!self || self->window.get() != hwnd) return ::DefWindowProcW(hwnd, message, wparam, lparam);
        return self->handle(message, wparam, lparam);
    }
};

// On failure the window stays empty, which turns show() and notify() into no-ops and keeps shown()
// false.
TrayIcon::TrayIcon(std::function<void()> wake) : impl_(std::make_unique<Impl>(std::move(wake))) {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &Impl::procedure;
    wc.hInstance = instance;
    wc.lpszClassName = window_class;
    // Registered once per process; a second icon finds it there.
    if (!::RegisterClassExW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return;
    // A hidden top-level window rather than a message-only one: only those
    // hear "TaskbarCreated".
    impl_->window.reset(::CreateWindowExW(0, window_class, L"Kestrune tray", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                                          nullptr, instance, nullptr));
    if (!impl_->window) return;
    ::SetWindowLongPtrW(impl_->window.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(impl_.get()));
}

// The icon is removed first, while the window that identifies it still exists.
TrayIcon::~TrayIcon() {
    if (impl_->added) {
        auto d = impl_->data(0);
        ::Shell_NotifyIconW(NIM_DELETE, &d);
    }
    // Destroying the window sends it more messages. With the pointer cleared they no longer reach
    // an Impl that is being torn down.
    if (impl_->window) ::SetWindowLongPtrW(impl_->window.get(), GWLP_USERDATA, 0);
}

bool TrayIcon::shown() const { return impl_->added; }

void TrayIcon::show(const TrayView& view) {
    if (!impl_->window) return;
    // Compared before the view is overwritten; a change of tooltip alone keeps the present icon.
    const bool new_picture = !impl_->view || impl_->view->picture != view.picture;
    impl_->view = view;
    if (new_picture) impl_->icon = make_icon(pixels_for(view.picture));
    // add() reads the view and icon stored above, so it has to come after them.
    if (!impl_->added) {
        impl_->add();
        return;
    }
    auto d = impl_->data(NIF_ICON | NIF_TIP);
    ::Shell_NotifyIconW(NIM_MODIFY, &d);
}

void TrayIcon::notify(const TrayNotice& notice) {
    if (!impl_->added) return;
    auto d = impl_->data(NIF_INFO);
    copy_text(d.szInfoTitle, notice.title);
    copy_text(d.szInfo, notice.body);
    d.dwInfoFlags = NIIF_INFO;
    ::Shell_NotifyIconW(NIM_MODIFY, &d);
}

// Leaves the queue empty, so each command is handed out once, oldest first.
std::vector<TrayCommand> TrayIcon::take_commands() { return std::exchange(impl_->commands, {}); }

}  // namespace kestrune_gui
