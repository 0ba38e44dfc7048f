#pragma once
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "main/tray/tray_notices.hpp"
#include "main/tray/tray_view.hpp"

struct sd_bus;

namespace kestrune_gui {

// The icon as a StatusNotifierItem with its com.canonical.dbusmenu menu, and
// notifications through org.freedesktop.Notifications, on the session bus.
// Used by one thread only (sd-bus is not thread-safe).
class StatusNotifier {
public:
    using CommandHandler = std::function<void(TrayCommand)>;

    // Connects to the session bus, puts the item and its menu there showing
    // `first`, and registers it with the desktop's watcher; the reason when
    // there is no bus or no watcher.
    static std::variant<std::unique_ptr<StatusNotifier>, std::string> open(const TrayView& first,
                                                                           CommandHandler on_command);
    ~StatusNotifier();
    StatusNotifier(const StatusNotifier&) = delete;
    StatusNotifier& operator=(const StatusNotifier&) = delete;

    void show(const TrayView& view);
    void notify(const TrayNotice& notice);

    // The bus's descriptor, the poll events it waits for, and the absolute
    // CLOCK_MONOTONIC time in microseconds by which process() is due
    // (UINT64_MAX: none).
    int fd() const;
    short events() const;
    unsigned long long timeout_usec() const;
    // Handles what has come and sends what is queued; false once the bus is gone.
    bool process();

    struct Objects;

private:
    explicit StatusNotifier(std::unique_ptr<Objects> objects);
    std::unique_ptr<Objects> objects_;
};

}  // namespace kestrune_gui
