#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "main/tray/tray_notices.hpp"
#include "main/tray/tray_view.hpp"

namespace kestrune_gui {

// The program's icon in the notification area, made and used on the GUI
// thread: on Windows through Shell_NotifyIconW and a hidden window of its own,
// whose messages the GUI thread's event loop dispatches; on Linux a
// StatusNotifierItem on the session bus, served by a thread of its own.
// Where there is no notification area it is not shown and does nothing.
class TrayIcon {
public:
    // `wake` wakes the GUI thread's event loop; it may be called from any thread.
    explicit TrayIcon(std::function<void()> wake);
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // Whether the icon is in a notification area.
    bool shown() const;
    void show(const TrayView& view);
    void notify(const TrayNotice& notice);
    // Menu entries chosen, and clicks on the icon (ShowWindow), since the last call.
    std::vector<TrayCommand> take_commands();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace kestrune_gui
