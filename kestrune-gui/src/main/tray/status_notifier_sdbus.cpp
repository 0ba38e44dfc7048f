/*
 * Puts a tray icon and its menu on the user's D-Bus session bus as two objects that answer from
 * one shared state. open() publishes both objects, takes a bus name and registers it with the
 * watcher; after that the owner polls on fd(), events() and timeout_usec() and calls process(),
 * inside which the property and method handlers run. show() swaps the view those handlers read and
 * signals which part changed, so that the desktop asks again. Clicks travel the other way, from
 * the menu or Activate through the handlers to the command callback, on the thread that calls
 * process().
 */
#include "main/tray/status_notifier_sdbus.hpp"

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "main/tray/tray_pixels.hpp"
#include "main/window/gui.hpp"

namespace kestrune_gui {

namespace {

constexpr const char* item_path = "/StatusNotifierItem";
constexpr const char* item_interface = "org.kde.StatusNotifierItem";
constexpr const char* menu_path = "/MenuBar";
constexpr const char* menu_interface = "com.canonical.dbusmenu";
// Menu entries are this plus their TrayCommand; the separator before "Quit".
constexpr int first_menu_id = 1;
// Has to stay clear of the ids that first_menu_id plus a TrayCommand can give, since the id alone
// tells the separator from an entry.
constexpr int separator_id = 100;

struct BusDeleter {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct SlotDeleter {
    void operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }
};
using Bus = std::unique_ptr<sd_bus, BusDeleter>;
using Slot = std::unique_ptr<sd_bus_slot, SlotDeleter>;

struct Error {
    sd_bus_error e{};  // SD_BUS_ERROR_NULL without its C compound literal
    Error() = default;
    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;
    ~Error() { sd_bus_error_free(&e); }
};

// r is a negative errno value, as sd-bus returns it. A set sd-bus error is preferred to it; its
// message may be null, and then its name is used.
std::string describe(int r, const Error& error) {
    if (sd_bus_error_is_set(&error.e)) return error.e.message ? error.e.message : error.e.name;
    return std::strerror(-r);
}

// The tooltip's body may be markup.
std::string escaped(std::string_view text) {
    // The replacements go to a second string, so the ampersand that starts a replacement is not
    // itself escaped.
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

int append_pixmaps(sd_bus_message* m, TrayPicture picture) {
    int r = sd_bus_message_open_container(m, 'a', "(iiay)");
    for (const auto& p : tray_pixels(picture)) {
        if (r < 0) return r;
        // ARGB32 in network byte order.
        std::vector<std::uint8_t> argb(p.rgba.size());
        // Alpha moves from last to first: the RGBA bytes 10 20 30 FF become FF 10 20 30. The bound
        // i + 3 leaves out a trailing group of fewer than four bytes, which stays zero.
        for (std::size_t i = 0; i + 3 < p.rgba.size(); i += 4) {
            argb[i] = p.rgba[i + 3];
            argb[i + 1] = p.rgba[i];
            argb[i + 2] = p.rgba[i + 1];
            argb[i + 3] = p.rgba[i + 2];
        }
        r = sd_bus_message_open_container(m, 'r', "iiay");
        if (r >= 0) r = sd_bus_message_append(m, "ii", p.size, p.size);
        if (r >= 0) r = sd_bus_message_append_array(m, 'y', argb.data(), argb.size());
        if (r >= 0) r = sd_bus_message_close_container(m);
    }
    return r < 0 ? r : sd_bus_message_close_container(m);
}

}  // namespace

// The state behind both bus objects. Its address is handed to sd-bus as the handlers' userdata, so
// it must not move or go away while the slots live. Members are destroyed in reverse order, which
// releases the slots before the bus they belong to.
struct StatusNotifier::Objects {
    Bus bus;
    Slot item_slot, menu_slot;
    TrayView view;
    CommandHandler on_command;
    // Sent with each GetLayout reply and raised by show() when the menu changes, so hosts can tell
    // an old layout from the current one.
    std::uint32_t menu_revision = 1;

    // Builds the ids from the current view at each call, in menu order. A command whose value is 2
    // gets id 3, and subtracting first_menu_id gives the 2 back; Quit brings the separator in
    // front of it.
    std::vector<int> menu_ids() const {
        std::vector<int> ids;
        for (const auto c : view.menu) {
            if (c == TrayCommand::Quit) ids.push_back(separator_id);
            ids.push_back(first_menu_id + static_cast<int>(c));
        }
        return ids;
    }

    static int append_string_entry(sd_bus_message* m, const char* key, const char* value) {
        return sd_bus_message_append(m, "{sv}", key, "s", value);
    }

    // Id 0 is the menu's root. An id other than 0 and the separator is cast back to a TrayCommand
    // unchecked, so callers pass only ids taken from menu_ids() or accepted by offers().
    int append_item_properties(sd_bus_message* m, int id) const {
        int r = sd_bus_message_open_container(m, 'a', "{sv}");
        if (r < 0) return r;
        if (id == 0) {
            r = append_string_entry(m, "children-display", "submenu");
        } else if (id == separator_id) {
            r = append_string_entry(m, "type", "separator");
        } else {
            const std::string label(menu_label(static_cast<TrayCommand>(id - first_menu_id)));
            r = append_string_entry(m, "label", label.c_str());
        }
        return r < 0 ? r : sd_bus_message_close_container(m);
    }

    // Writes the tree as nested structs of id, properties and children: root 0 with one child per
    // id, each child with no children of its own. After a failure the remaining steps are skipped
    // and r keeps the first error.
    int append_layout(sd_bus_message* m) const {
        int r = sd_bus_message_open_container(m, 'r', "ia{sv}av");
        if (r >= 0) r = sd_bus_message_append(m, "i", 0);
        if (r >= 0) r = append_item_properties(m, 0);
        if (r >= 0) r = sd_bus_message_open_container(m, 'a', "v");
        for (const int id : menu_ids()) {
            if (r >= 0) r = sd_bus_message_open_container(m, 'v', "(ia{sv}av)");
            if (r >= 0) r = sd_bus_message_open_container(m, 'r', "ia{sv}av");
            if (r >= 0) r = sd_bus_message_append(m, "i", id);
            if (r >= 0) r = append_item_properties(m, id);
            if (r >= 0) r = sd_bus_message_append(m, "av", 0);
            if (r >= 0) r = sd_bus_message_close_container(m);
            if (r >= 0) r = sd_bus_message_close_container(m);
        }
        if (r >= 0) r = sd_bus_message_close_container(m);
        return r < 0 ? r : sd_bus_message_close_container(m);
    }

    // A host may still show an older menu, so an id is checked against the present one before use.
    bool offers(int id) const {
        for (const int i : menu_ids())
            if (i == id) return true;
        return false;
    }

    // org.kde.StatusNotifierItem
    static int item_property(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply,
                             void* userdata, sd_bus_error*) {
        const auto& self = *static_cast<const Objects*>(userdata);
        const std::string_view p = property;
        const std::string title(app_name);
        if (p == "Category") return sd_bus_message_append(reply, "s", "ApplicationStatus");
        if (p == "Id") return sd_bus_message_append(reply, "s", "kestrune");
        if (p == "Title") return sd_bus_message_append(reply, "s", title.c_str());
        if (p == "Status") return sd_bus_message_append(reply, "s", "Active");
        if (p == "WindowId") return sd_bus_message_append(reply, "i", 0);
        if (p == "ItemIsMenu") return sd_bus_message_append(reply, "b", 0);
        if (p == "Menu") return sd_bus_message_append(reply, "o", menu_path);
        if (p == "IconName" || p == "OverlayIconName" || p == "AttentionIconName")
            return sd_bus_message_append(reply, "s", "");
        if (p == "IconPixmap") return append_pixmaps(reply, self.view.picture);
        if (p == "OverlayIconPixmap" || p == "AttentionIconPixmap") return sd_bus_message_append(reply, "a(iiay)", 0);
        if (p == "ToolTip") {
            const std::string body = escaped(self.view.tooltip);
            return sd_bus_message_append(reply, "(sa(iiay)ss)", "", 0, title.c_str(), body.c_str());
        }
        return -EINVAL;
    }

    static int activate(sd_bus_message* m, void* userdata, sd_bus_error*) {
        static_cast<Objects*>(userdata)->on_command(TrayCommand::ShowWindow);
        return sd_bus_reply_method_return(m, "");
    }
    static int ignore(sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return(m, ""); }

    // com.canonical.dbusmenu
    static int menu_property(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply, void*,
                             sd_bus_error*) {
        const std::string_view p = property;
        if (p == "Version") return sd_bus_message_append(reply, "u", 3u);
        if (p == "TextDirection") return sd_bus_message_append(reply, "s", "ltr");
        if (p == "Status") return sd_bus_message_append(reply, "s", "normal");
        if (p == "IconThemePath") return sd_bus_message_append(reply, "as", 0);
        return -EINVAL;
    }

    // Replies with the revision and the whole tree; the parent id, depth and property names in the
    // call are not read. A negative return makes sd-bus answer with an error.
    static int get_layout(sd_bus_message* m, void* userdata, sd_bus_error*) {
        const auto& self = *static_cast<const Objects*>(userdata);
        sd_bus_message* raw = nullptr;
        int r = sd_bus_message_new_method_return(m, &raw);
        if (r < 0) return r;
        std::unique_ptr<sd_bus_message, decltype(&sd_bus_message_unref)> reply(raw, &sd_bus_message_unref);
        r = sd_bus_message_append(reply.get(), "u", self.menu_revision);
        if (r >= 0) r = self.append_layout(reply.get());
        return r < 0 ? r : sd_bus_send(nullptr, reply.get(), nullptr);
    }

    // Answers for the root and for ids the present menu offers, and leaves others out of the
    // reply. The names of the wanted properties are not read.
    static int get_group_properties(sd_bus_message* m, void* userdata, sd_bus_error*) {
        const auto& self = *static_cast<const Objects*>(userdata);
        const void* ids = nullptr;
        std::size_t size = 0;
        int r = sd_bus_message_read_array(m, 'i', &ids, &size);
        if (r < 0) return r;
        std::vector<std::int32_t> wanted(size / sizeof(std::int32_t));
        // size is in bytes: 12 bytes make 3 ids. The array lies inside the message, so the ids are
        // copied out; with none, the pointer may be null and memcpy is not called.
        if (size) std::memcpy(wanted.data(), ids, wanted.size() * sizeof(std::int32_t));
        sd_bus_message* raw = nullptr;
        r = sd_bus_message_new_method_return(m, &raw);
        if (r < 0) return r;
        std::unique_ptr<sd_bus_message, decltype(&sd_bus_message_unref)> reply(raw, &sd_bus_message_unref);
        r = sd_bus_message_open_container(reply.get(), 'a', "(ia{sv})");
        for (const int id : wanted) {
            if (r < 0 || (id != 0 && !self.offers(id))) continue;
            r = sd_bus_message_open_container(reply.get(), 'r', "ia{sv}");
            if (r >= 0) r = sd_bus_message_append(reply.get(), "i", id);
            if (r >= 0) r = self.append_item_properties(reply.get(), id);
            if (r >= 0) r = sd_bus_message_close_container(reply.get());
        }
        if (r >= 0) r = sd_bus_message_close_container(reply.get());
        return r < 0 ? r : sd_bus_send(nullptr, reply.get(), nullptr);
    }

    // The separator is in menu_ids() too, so it is ruled out by itself: 100 - 1 = 99 would be cast
    // to a TrayCommand.
    void clicked(int id) {
        if (id != separator_id && offers(id)) on_command(static_cast<TrayCommand>(id - first_menu_id));
    }

    static int event(sd_bus_message* m, void* userdata, sd_bus_error*) {
        std::int32_t id = 0;
        const char* kind = nullptr;
        const int r = sd_bus_message_read(m, "is", &id, &kind);
        if (r < 0) return r;
        if (std::string_view(kind) == "clicked") static_cast<Objects*>(userdata)->clicked(id);
        return sd_bus_reply_method_return(m, "");
    }

    // Enters each struct in turn until enter_container returns 0 at the end of the array or a step
    // fails. Clicks read before a failing step have already been carried out.
    static int event_group(sd_bus_message* m, void* userdata, sd_bus_error*) {
        int r = sd_bus_message_enter_container(m, 'a', "(isvu)");
        while (r > 0) {
            r = sd_bus_message_enter_container(m, 'r', "isvu");
            if (r <= 0) break;
            std::int32_t id = 0;
            const char* kind = nullptr;
            r = sd_bus_message_read(m, "is", &id, &kind);
            if (r >= 0 && std::string_view(kind) == "clicked") static_cast<Objects*>(userdata)->clicked(id);
            // The rest of the struct has to be consumed, as sd-bus refuses to leave a container
            // that is not fully read.
            if (r >= 0) r = sd_bus_message_skip(m, "vu");
            if (r >= 0) r = sd_bus_message_exit_container(m);
        }
        if (r < 0) return r;
        return sd_bus_reply_method_return(m, "ai", 0);
    }

    // False tells the host that the layout it has needs no refresh; menu changes are announced by
    // LayoutUpdated instead.
    static int about_to_show(sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return(m, "b", 0); }
    static int about_to_show_group(sd_bus_message* m, void*, sd_bus_error*) {
        return sd_bus_reply_method_return(m, "aiai", 0, 0);
    }
};

namespace {

using O = StatusNotifier::Objects;

// sd-bus keeps a pointer to this table, so it has static storage. The CONST flag tells clients
// that a value does not change; properties with flags 0 send no PropertiesChanged, and show()
// signals changes of the picture and tooltip itself.
const sd_bus_vtable item_vtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Category", "s", O::item_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Id", "s", O::item_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Title", "s", O::item_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Status", "s", O::item_property, 0, 0),
    SD_BUS_PROPERTY("WindowId", "i", O::item_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("ItemIsMenu", "b", O::item_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Menu", "o", O::item_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconName", "s", O::item_property, 0, 0),
    SD_BUS_PROPERTY("IconPixmap", "a(iiay)", O::item_property, 0, 0),
    SD_BUS_PROPERTY("OverlayIconName", "s", O::item_property, 0, 0),
    SD_BUS_PROPERTY("OverlayIconPixmap", "a(iiay)", O::item_property, 0, 0),
    SD_BUS_PROPERTY("AttentionIconName", "s", O::item_property, 0, 0),
    SD_BUS_PROPERTY("AttentionIconPixmap", "a(iiay)", O::item_property, 0, 0),
    SD_BUS_PROPERTY("ToolTip", "(sa(iiay)ss)", O::item_property, 0, 0),
    SD_BUS_METHOD("Activate", "ii", "", O::activate, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SecondaryActivate", "ii", "", O::ignore, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("ContextMenu", "ii", "", O::ignore, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Scroll", "is", "", O::ignore, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("NewTitle", "", 0),
    SD_BUS_SIGNAL("NewIcon", "", 0),
    SD_BUS_SIGNAL("NewAttentionIcon", "", 0),
    SD_BUS_SIGNAL("NewOverlayIcon", "", 0),
    SD_BUS_SIGNAL("NewToolTip", "", 0),
    SD_BUS_SIGNAL("NewStatus", "s", 0),
    SD_BUS_VTABLE_END,
};

const sd_bus_vtable menu_vtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Version", "u", O::menu_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("TextDirection", "s", O::menu_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Status", "s", O::menu_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconThemePath", "as", O::menu_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("GetLayout", "iias", "u(ia{sv}av)", O::get_layout, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetGroupProperties", "aias", "a(ia{sv})", O::get_group_properties, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Event", "isvu", "", O::event, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("EventGroup", "a(isvu)", "ai", O::event_group, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("AboutToShow", "i", "b", O::about_to_show, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("AboutToShowGroup", "ai", "aiai", O::about_to_show_group, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("ItemsPropertiesUpdated", "a(ia{sv})a(ias)", 0),
    SD_BUS_SIGNAL("LayoutUpdated", "ui", 0),
    SD_BUS_SIGNAL("ItemActivationRequested", "iu", 0),
    SD_BUS_VTABLE_END,
};

}  // namespace

// A failure returns a text and destroys objects, which takes back whatever had been put on the
// bus. The registration comes last because the watcher may ask for the item as soon as it knows
// the name.
std::variant<std::unique_ptr<StatusNotifier>, std::string> StatusNotifier::open(const TrayView& first,
                                                                                CommandHandler on_command) {
    auto objects = std::make_unique<Objects>();
    objects->view = first;
    objects->on_command = std::move(on_command);
    sd_bus* raw = nullptr;
    int r = sd_bus_open_user(&raw);
    if (r < 0) return std::string("no session bus: ") + std::strerror(-r);
    objects->bus.reset(raw);
    sd_bus_slot* slot = nullptr;
    r = sd_bus_add_object_vtable(raw, &slot, item_path, item_interface, item_vtable, objects.get());
    objects->item_slot.reset(slot);
    if (r >= 0) r = sd_bus_add_object_vtable(raw, &slot, menu_path, menu_interface, menu_vtable, objects.get());
    // On failure slot still holds the item's slot, so menu_slot takes it over only on success;
    // otherwise both would release the same one.
    if (r >= 0) objects->menu_slot.reset(slot);
    if (r < 0) return std::string("cannot put the icon on the session bus: ") + std::strerror(-r);
    // The well-known name the specification's watchers expect of an item.
    const std::string name = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1";
    // Process 4242 asks for org.kde.StatusNotifierItem-4242-1. With flags 0 the request fails if
    // another connection owns the name, instead of queueing for it.
    r = sd_bus_request_name(raw, name.c_str(), 0);
    if (r < 0) return std::string("cannot own ") + name + ": " + std::strerror(-r);
    Error error;
    sd_bus_message* reply = nullptr;
    r = sd_bus_call_method(raw, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                           "org.kde.StatusNotifierWatcher", "RegisterStatusNotifierItem", &error.e, &reply, "s",
                           name.c_str());
    sd_bus_message_unref(reply);
    if (r < 0) return "no notification area on the session bus: " + describe(r, error);
    return std::unique_ptr<StatusNotifier>(new StatusNotifier(std::move(objects)));
}

StatusNotifier::StatusNotifier(std::unique_ptr<Objects> objects) : objects_(std::move(objects)) {}

StatusNotifier::~StatusNotifier() = default;

void StatusNotifier::show(const TrayView& view) {
    auto& o = *objects_;
    // The new view is stored before any signal, since the signals carry no picture or text and the
    // desktop reads them back through the handlers.
    const TrayView old = std::exchange(o.view, view);
    sd_bus* bus = o.bus.get();
    if (old.picture != view.picture) (void)sd_bus_emit_signal(bus, item_path, item_interface, "NewIcon", "");
    if (old.tooltip != view.tooltip) (void)sd_bus_emit_signal(bus, item_path, item_interface, "NewToolTip", "");
    // The first change sends revision 2; the 0 names the root, so the whole menu is to be read
    // again.
    if (old.menu != view.menu)
        (void)sd_bus_emit_signal(bus, menu_path, menu_interface, "LayoutUpdated", "ui", ++o.menu_revision, 0);
}

// Sent without waiting for an answer. The 0u replaces no earlier notification, the two zeros are
// empty action and hint arrays, and -1 leaves the display time to the server.
void StatusNotifier::notify(const TrayNotice& notice) {
    const std::string app(app_name);
    (void)sd_bus_call_method_async(objects_->bus.get(), nullptr, "org.freedesktop.Notifications",
                                   "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "Notify", nullptr,
                                   nullptr, "susssasa{sv}i", app.c_str(), 0u, "", notice.title.c_str(),
                                   notice.body.c_str(), 0, 0, -1);
}

int StatusNotifier::fd() const { return sd_bus_get_fd(objects_->bus.get()); }

short StatusNotifier::events() const {
    const int e = sd_bus_get_events(objects_->bus.get());
    return static_cast<short>(e < 0 ? 0 : e);
}

unsigned long long StatusNotifier::timeout_usec() const {
    std::uint64_t t = UINT64_MAX;
    if (sd_bus_get_timeout(objects_->bus.get(), &t) < 0) return UINT64_MAX;
    return t;
}

// Each sd_bus_process call handles at most one step, so it is repeated until it returns 0 with
// nothing left to do. Stopping earlier could let the caller sleep in poll with work already read
// into memory.
bool StatusNotifier::process() {
    for (;;) {
        const int r = sd_bus_process(objects_->bus.get(), nullptr);
        if (r < 0) return false;
        if (r == 0) return true;
    }
}

}  // namespace kestrune_gui
