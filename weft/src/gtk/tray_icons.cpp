#include "tray_icons.hpp"

#include "glib_handles.hpp"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <gdk/gdkx.h>
#include <glib/gstdio.h>
#include <libayatana-appindicator/app-indicator.h>
#include <mutex>
#include <unistd.h>

namespace weft::gtk {
namespace {

constexpr const char* item_interface = "org.kde.StatusNotifierItem";
constexpr const char* properties_interface = "org.freedesktop.DBus.Properties";
constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";
constexpr const char* library_name = "libayatana-appindicator3.so.1";
constexpr int largest_side = 256;

// The functions of libayatana-appindicator3 that the icons use. The program is not linked with
// the library: it is loaded with the first icon and stays, since it registers GObject types.
struct Appindicator {
    decltype(&app_indicator_get_type) type = nullptr;
    decltype(&app_indicator_set_status) set_status = nullptr;
    decltype(&app_indicator_set_icon_full) set_icon = nullptr;
    decltype(&app_indicator_set_icon_theme_path) set_icon_theme_path = nullptr;
    decltype(&app_indicator_set_title) set_title = nullptr;
    decltype(&app_indicator_set_menu) set_menu = nullptr;
    decltype(&app_indicator_get_status) status = nullptr;
    decltype(&app_indicator_get_icon) icon = nullptr;
    decltype(&app_indicator_get_icon_theme_path) icon_theme_path = nullptr;
    decltype(&app_indicator_get_title) title = nullptr;
    decltype(&app_indicator_get_menu) menu = nullptr;
};

Result<Appindicator> load_appindicator() {
    void* library = dlopen(library_name, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return fail(ErrorKind::unavailable,
                    std::string("tray icons need ") + library_name + ": " + dlerror());
    Appindicator out;
    bool complete = true;
    auto resolve = [&](auto& function, const char* name) {
        function =
            reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
        complete = complete && function;
    };
    resolve(out.type, "app_indicator_get_type");
    resolve(out.set_status, "app_indicator_set_status");
    resolve(out.set_icon, "app_indicator_set_icon_full");
    resolve(out.set_icon_theme_path, "app_indicator_set_icon_theme_path");
    resolve(out.set_title, "app_indicator_set_title");
    resolve(out.set_menu, "app_indicator_set_menu");
    resolve(out.status, "app_indicator_get_status");
    resolve(out.icon, "app_indicator_get_icon");
    resolve(out.icon_theme_path, "app_indicator_get_icon_theme_path");
    resolve(out.title, "app_indicator_get_title");
    resolve(out.menu, "app_indicator_get_menu");
    if (!complete)
        return fail(ErrorKind::unavailable,
                    std::string(library_name) + " lacks a function the tray icons use");
    return out;
}

Result<const Appindicator*> appindicator() {
    static const Result<Appindicator> loaded = load_appindicator();
    if (!loaded) return std::unexpected(loaded.error());
    return &*loaded;
}

// The icon in an XEmbed system tray, where no StatusNotifierWatcher is: a GtkStatusIcon that
// follows the indicator's image, title and status, pops up its menu and passes scrolling on.
// It replaces the library's own, which renames its icon as soon as it is made (so that GTK
// makes the icon's window a second time while the tray may be embedding the first) and hides
// it until the status is set. A status icon whose window is made again, or hidden, before the
// tray embeds it and shown afterwards leaves GDK to thaw its window's updates that were never
// frozen: a Gdk-CRITICAL on standard error for every icon. So an icon is never renamed, and is
// made only when it is to be shown.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

constexpr const char* status_icons_key = "weft-status-icons";

void show_status_image(AppIndicator* indicator, GtkStatusIcon* icon) {
    const auto library = appindicator();
    if (!library) return;
    const char* folder = (*library)->icon_theme_path(indicator);
    const char* name = (*library)->icon(indicator);
    if (!folder || !name || !*name) {
        gtk_status_icon_set_from_pixbuf(icon, nullptr);
        return;
    }
    GCharHandle file(g_build_filename(folder, (std::string(name) + ".png").c_str(), nullptr));
    gtk_status_icon_set_from_file(icon, file.get());
}

bool is_shown(AppIndicator* indicator) {
    const auto library = appindicator();
    return library && (*library)->status(indicator) != APP_INDICATOR_STATUS_PASSIVE;
}

void pop_up_menu(AppIndicator* indicator) {
    const auto library = appindicator();
    if (!library) return;
    if (GtkMenu* menu = (*library)->menu(indicator)) gtk_menu_popup_at_pointer(menu, nullptr);
}

// A shown icon in the tray with what the indicator holds now.
GtkStatusIcon* make_tray_icon(AppIndicator* indicator) {
    GtkStatusIcon* icon = gtk_status_icon_new();
    show_status_image(indicator, icon);
    if (const auto library = appindicator())
        if (const char* title = (*library)->title(indicator))
            gtk_status_icon_set_title(icon, title);
    g_signal_connect_swapped(icon, "activate", G_CALLBACK(pop_up_menu), indicator);
    g_signal_connect_swapped(icon, "popup-menu", G_CALLBACK(pop_up_menu), indicator);
    g_signal_connect(icon, "scroll-event",
                     G_CALLBACK(+[](GtkStatusIcon*, GdkEventScroll* event, gpointer from) {
                         g_signal_emit_by_name(from, "scroll-event", 1, event->direction);
                         return TRUE;
                     }),
                     indicator);
    return icon;
}

// What the library holds as the indicator's status icon (`held`, hung on it), and the icon in
// the tray: `held` itself when the indicator was shown as the library fell back, else one made
// when it is first shown, while `held` stays a hidden placeholder.
struct StatusIcons {
    AppIndicator* indicator;
    GtkStatusIcon* held;
    bool held_is_shown;
    GObjectHandle<GtkStatusIcon> later;

    GtkStatusIcon* in_tray() const { return held_is_shown ? held : later.get(); }

    void status_changed() {
        const bool shown = is_shown(indicator);
        if (GtkStatusIcon* icon = in_tray())
            gtk_status_icon_set_visible(icon, shown);
        else if (shown)
            later = adopt(make_tray_icon(indicator));
    }

    void image_changed() const {
        if (GtkStatusIcon* icon = in_tray()) show_status_image(indicator, icon);
    }
};

GtkStatusIcon* status_icon_for(AppIndicator* indicator) {
    const bool shown = is_shown(indicator);
    GtkStatusIcon* held = shown ? make_tray_icon(indicator) : gtk_status_icon_new();
    if (!shown) gtk_status_icon_set_visible(held, FALSE); // for good
    auto* icons = attach<StatusIcons>(held, status_icons_key, indicator, held, shown, nullptr);
    g_signal_connect_swapped(indicator, "new-icon",
                             G_CALLBACK(+[](StatusIcons* to) { to->image_changed(); }), icons);
    g_signal_connect_swapped(indicator, "new-icon-theme-path",
                             G_CALLBACK(+[](StatusIcons* to) { to->image_changed(); }), icons);
    g_signal_connect_swapped(indicator, "new-status",
                             G_CALLBACK(+[](StatusIcons* to) { to->status_changed(); }), icons);
    return held;
}

// A StatusNotifierWatcher came, or the indicator goes: the library hands back its status icon.
void drop_status_icon(AppIndicator* indicator, GtkStatusIcon* held) {
    auto owned = adopt(held); // the library's reference
    if (auto* icons = attached<StatusIcons>(held, status_icons_key)) {
        g_signal_handlers_disconnect_by_data(indicator, icons);
        if (GtkStatusIcon* icon = icons->in_tray()) gtk_status_icon_set_visible(icon, FALSE);
        icons->later.reset();
    }
}

G_GNUC_END_IGNORE_DEPRECATIONS

// The library's indicator with the status icon above in place of its own.
GType tray_indicator_type(const Appindicator& library) {
    static const GType type = g_type_register_static_simple(
        library.type(), "WeftTrayIndicator", sizeof(AppIndicatorClass),
        +[](gpointer klass, gpointer) {
            auto* indicator = static_cast<AppIndicatorClass*>(klass);
            indicator->fallback = status_icon_for;
            indicator->unfallback = drop_status_icon;
        },
        sizeof(AppIndicator), nullptr, GTypeFlags(0));
    return type;
}

// Whether the X display has an XEmbed system tray, where GtkStatusIcon shows icons.
bool has_xembed_tray() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
    GdkScreen* screen = gdk_display_get_default_screen(display);
    std::string selection =
        "_NET_SYSTEM_TRAY_S" + std::to_string(gdk_x11_screen_get_screen_number(screen));
    Atom atom = gdk_x11_get_xatom_by_name_for_display(display, selection.c_str());
    return XGetSelectionOwner(GDK_DISPLAY_XDISPLAY(display), atom) != 0;
}

// An object path element from any text: letters, digits and '_'.
std::string path_element(std::string_view text) {
    std::string out;
    for (char c : text)
        out += g_ascii_isalnum(c) ? c : '_';
    return out;
}

// The image as a pixbuf no larger than a tray needs.
GObjectHandle<GdkPixbuf> tray_pixbuf(const Icon& icon) {
    GBytesHandle bytes(g_bytes_new(icon.rgba.data(), icon.rgba.size()));
    auto full =
        adopt(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, int(icon.width),
                                        int(icon.height), int(icon.width) * 4));
    int side = int(std::max(icon.width, icon.height));
    if (!full || side <= largest_side) return full;
    int width = std::max(1, int(std::uint64_t(icon.width) * largest_side / side));
    int height = std::max(1, int(std::uint64_t(icon.height) * largest_side / side));
    return adopt(gdk_pixbuf_scale_simple(full.get(), width, height, GDK_INTERP_BILINEAR));
}

GVariant* tooltip_value(const std::string& text) {
    // (icon name, icon pixmaps, title, description)
    return g_variant_new("(sa(iiay)ss)", "", nullptr, text.c_str(), "");
}

} // namespace

// What the bus filter answers for each exported icon, by object path. The filter runs on
// GDBus's own thread; everything here is read and written under the mutex, which is held for
// nothing else: values are copied out, and GLib is called after it is released.
struct TrayIcons::Shared : std::enable_shared_from_this<Shared> {
    struct Exported {
        std::uint32_t key = 0;
        std::string tooltip;
        bool item_is_menu = true;
    };
    std::mutex mutex;
    std::map<std::string, Exported> items;
    // Calls of GetAll on an icon's object whose replies get the filter's properties added:
    // (sender, serial) to object path.
    std::map<std::pair<std::string, guint32>, std::string> get_all;
    // Main thread only: where activations go while the icons exist.
    std::function<void(std::uint32_t, TrayInput)> deliver;
};

struct TrayIcons::Item {
    std::uint32_t key = 0;
    std::string path;
    GObjectHandle<AppIndicator> indicator;
    GObjectHandle<GtkWidget> menu;
    TrayInputSink input;
    std::string file; // the image file the icon shows, or ""
};

namespace {

using Shared = TrayIcons::Shared;

void post_input(const std::shared_ptr<Shared>& shared, std::uint32_t key, TrayInput input) {
    g_idle_add_full(G_PRIORITY_DEFAULT, run_work_once,
                    work_data([weak = shared->weak_from_this(), key, input = std::move(input)] {
                        auto alive = weak.lock();
                        if (alive && alive->deliver) alive->deliver(key, input);
                    }),
                    free_work);
}

// Answers `call` with `body` (floating, or null for none) and drops the call.
GDBusMessage* answer(GDBusConnection* connection, GDBusMessage* call, GVariant* body) {
    const auto dropped = adopt(call); // the filter was given it
    auto reply = adopt(g_dbus_message_new_method_reply(call));
    if (body) g_dbus_message_set_body(reply.get(), body);
    g_dbus_connection_send_message(connection, reply.get(), G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr,
                                   nullptr);
    return nullptr;
}

bool is(const char* text, const char* expected) {
    return text && std::strcmp(text, expected) == 0;
}

bool body_is(GDBusMessage* message, const char* type) {
    GVariant* body = g_dbus_message_get_body(message);
    return body && g_variant_is_of_type(body, G_VARIANT_TYPE(type));
}

GDBusMessage* incoming(GDBusConnection* connection, GDBusMessage* message,
                       const std::shared_ptr<Shared>& shared) {
    if (g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) return message;
    const char* path = g_dbus_message_get_path(message);
    const char* interface = g_dbus_message_get_interface(message);
    const char* member = g_dbus_message_get_member(message);
    if (!path || !member) return message;
    Shared::Exported item;
    {
        std::lock_guard lock(shared->mutex);
        auto found = shared->items.find(path);
        if (found == shared->items.end()) return message;
        item = found->second;
    }
    GVariant* body = g_dbus_message_get_body(message);

    if (is(interface, item_interface) &&
        (is(member, "Activate") || is(member, "SecondaryActivate")) && body_is(message, "(ii)")) {
        gint32 x = 0, y = 0;
        g_variant_get(body, "(ii)", &x, &y);
        TrayButton button = is(member, "Activate") ? TrayButton::left : TrayButton::middle;
        post_input(shared, item.key, TrayClick{button, PhysicalPosition{x, y}});
        return answer(connection, message, nullptr);
    }
    if (!is(interface, properties_interface)) return message;
    if (is(member, "Get") && body_is(message, "(ss)")) {
        const char *name = nullptr, *property = nullptr;
        g_variant_get(body, "(&s&s)", &name, &property);
        if (!is(name, item_interface)) return message;
        GVariant* value = nullptr;
        if (is(property, "ToolTip"))
            value = tooltip_value(item.tooltip);
        else if (is(property, "ItemIsMenu"))
            value = g_variant_new_boolean(item.item_is_menu);
        if (!value) return message;
        return answer(connection, message, g_variant_new("(v)", value));
    }
    if (is(member, "GetAll") && body_is(message, "(s)")) {
        const char* name = nullptr;
        g_variant_get(body, "(&s)", &name);
        const char* sender = g_dbus_message_get_sender(message);
        if (is(name, item_interface) && sender) {
            std::lock_guard lock(shared->mutex);
            shared->get_all[{sender, g_dbus_message_get_serial(message)}] = path;
        }
    }
    return message;
}

// Adds ToolTip and ItemIsMenu to the library's answer to GetAll.
GDBusMessage* outgoing(GDBusMessage* message, const std::shared_ptr<Shared>& shared) {
    if (g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_RETURN)
        return message;
    const char* destination = g_dbus_message_get_destination(message);
    if (!destination) return message;
    Shared::Exported item;
    {
        std::lock_guard lock(shared->mutex);
        auto call = shared->get_all.find({destination, g_dbus_message_get_reply_serial(message)});
        if (call == shared->get_all.end()) return message;
        std::string path = call->second;
        shared->get_all.erase(call);
        auto found = shared->items.find(path);
        if (found == shared->items.end()) return message;
        item = found->second;
    }
    if (!body_is(message, "(a{sv})")) return message;

    GDBusMessage* copy = g_dbus_message_copy(message, nullptr);
    if (!copy) return message;
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    GVariantIter* entries = nullptr;
    g_variant_get(g_dbus_message_get_body(message), "(a{sv})", &entries);
    GVariantIterHandle iter(entries);
    const char* key = nullptr;
    GVariant* value = nullptr;
    while (g_variant_iter_next(iter.get(), "{&sv}", &key, &value)) {
        GVariantHandle owned(value);
        g_variant_builder_add(&properties, "{sv}", key, owned.get());
    }
    g_variant_builder_add(&properties, "{sv}", "ToolTip", tooltip_value(item.tooltip));
    g_variant_builder_add(&properties, "{sv}", "ItemIsMenu",
                          g_variant_new_boolean(item.item_is_menu));
    g_dbus_message_set_body(copy, g_variant_new("(a{sv})", &properties));
    const auto replaced = adopt(message); // the filter was given it
    return copy;
}

GDBusMessage* filter(GDBusConnection* connection, GDBusMessage* message, gboolean is_incoming,
                     gpointer data) {
    const auto& shared = *static_cast<std::shared_ptr<Shared>*>(data);
    return is_incoming ? incoming(connection, message, shared) : outgoing(message, shared);
}

void on_scroll(AppIndicator*, gint delta, GdkScrollDirection direction, gpointer data) {
    auto* item = static_cast<TrayIcons::Item*>(data);
    // The library gives the amount and the way apart; pages get it signed, negative up and left.
    bool horizontal = direction == GDK_SCROLL_LEFT || direction == GDK_SCROLL_RIGHT;
    bool back = direction == GDK_SCROLL_UP || direction == GDK_SCROLL_LEFT;
    item->input(item->key, TrayScroll{back ? -std::abs(delta) : std::abs(delta), horizontal});
}

} // namespace

TrayIcons::TrayIcons(MenuWidgets& menus) : menus_(menus), shared_(std::make_shared<Shared>()) {
    shared_->deliver = [this](std::uint32_t key, TrayInput input) {
        auto found = items_.find(key);
        if (found != items_.end()) found->second->input(key, std::move(input));
    };
    // Whether a watcher is there is followed from the bus's own signals, so that adding an icon
    // never waits on the bus.
    watch_ = g_bus_watch_name(
        G_BUS_TYPE_SESSION, watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
        +[](GDBusConnection* bus, const gchar*, const gchar*, gpointer self) {
            auto& icons = *static_cast<TrayIcons*>(self);
            if (bus && !icons.bus_) icons.bus_ = adopt(G_DBUS_CONNECTION(g_object_ref(bus)));
            icons.watcher_owned_ = true;
        },
        +[](GDBusConnection* bus, const gchar*, gpointer self) {
            auto& icons = *static_cast<TrayIcons*>(self);
            if (bus && !icons.bus_) icons.bus_ = adopt(G_DBUS_CONNECTION(g_object_ref(bus)));
            icons.watcher_owned_ = false;
        },
        this, nullptr);
}

TrayIcons::~TrayIcons() {
    remove_all();
    shared_->deliver = nullptr;
    if (watch_ != 0) g_bus_unwatch_name(watch_);
    if (filter_ != 0) g_dbus_connection_remove_filter(bus_.get(), filter_);
}

Result<std::string> TrayIcons::private_folder() {
    if (!private_folder_.empty()) return private_folder_;
    GCharHandle folder(g_build_filename(
        g_get_user_runtime_dir(), (path_element(identifier_) + "-tray-XXXXXX").c_str(), nullptr));
    if (!g_mkdtemp_full(folder.get(), 0700))
        return fail(ErrorKind::system,
                    std::string("cannot make a folder for tray icon images in ") +
                        g_get_user_runtime_dir() + ": " + g_strerror(errno));
    private_folder_ = folder.get();
    return private_folder_;
}

Result<void> TrayIcons::show_image(Item& item, const TrayIconState& state) {
    const Appindicator* library = WEFT_TRY(appindicator());
    std::string previous = item.file;
    if (!state.icon) {
        library->set_icon(item.indicator.get(), "", "");
        item.file.clear();
    } else {
        std::string folder = state.temp_dir ? state.temp_dir->string() : WEFT_TRY(private_folder());
        auto pixbuf = tray_pixbuf(*state.icon);
        if (!pixbuf) return fail(ErrorKind::invalid_input, "the tray icon's image is not usable");
        gchar* data = nullptr;
        gsize size = 0;
        GErrorSlot error;
        if (!gdk_pixbuf_save_to_buffer(pixbuf.get(), &data, &size, "png", error.out(), nullptr))
            return error.fail(ErrorKind::system, "the tray icon's image cannot be encoded");
        GCharHandle png(data);
        // A name of its own for every image, so that the desktop reads the new one.
        std::string name = "tray-icon-" + std::to_string(getpid()) + "-" +
                           std::to_string(item.key) + "-" + std::to_string(++files_written_);
        GCharHandle file(g_build_filename(folder.c_str(), (name + ".png").c_str(), nullptr));
        if (!g_file_set_contents_full(file.get(), png.get(), gssize(size),
                                      G_FILE_SET_CONTENTS_CONSISTENT, 0600, error.out()))
            return error.fail(ErrorKind::system, "the tray icon's image cannot be written");
        library->set_icon_theme_path(item.indicator.get(), folder.c_str());
        library->set_icon(item.indicator.get(), name.c_str(), state.title.value_or("").c_str());
        item.file = file.get();
    }
    if (!previous.empty() && previous != item.file) g_unlink(previous.c_str());
    return {};
}

// The library exports an icon only once it has a menu: without one from the page it is empty.
void TrayIcons::show_menu(Item& item, const TrayIconState& state) {
    GtkWidget* menu = state.menu ? menus_.build_menu(*state.menu, "")
                                 : GTK_WIDGET(g_object_ref_sink(gtk_menu_new()));
    GObjectHandle<GtkWidget> previous(item.menu.release());
    item.menu.reset(menu);
    if (const auto library = appindicator())
        (*library)->set_menu(item.indicator.get(), GTK_MENU(menu));
    if (previous) gtk_widget_destroy(previous.get());
}

Result<void> TrayIcons::add(std::uint32_t key, const TrayIconState& state, TrayInputSink input) {
    const Appindicator* library = WEFT_TRY(appindicator());
    if (!bus_) return fail(ErrorKind::unavailable, "there is no session bus");
    if (!watcher_owned_ && !has_xembed_tray())
        return fail(ErrorKind::unavailable,
                    std::string("the desktop shows no tray icons: nothing on the session bus "
                                "provides ") +
                        watcher_name + " and the display has no XEmbed system tray");
    if (filter_ == 0)
        filter_ = g_dbus_connection_add_filter(bus_.get(), filter,
                                               user_data<std::shared_ptr<Shared>>(shared_),
                                               delete_user_data<std::shared_ptr<Shared>>);

    auto item = std::make_unique<Item>();
    item->key = key;
    item->input = std::move(input);
    std::string id = path_element(identifier_) + "_tray_" + std::to_string(key);
    item->path = "/org/ayatana/NotificationItem/" + id;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->items[item->path] = {key, state.tooltip.value_or(""), state.menu_on_left_click};
    }
    // No APP_INDICATOR(): the program is not linked with the library.
    item->indicator = adopt(static_cast<AppIndicator*>(
        g_object_new(tray_indicator_type(*library), "id", id.c_str(), "category",
                     "ApplicationStatus", "icon-name", "", nullptr)));
    show_menu(*item, state);
    library->set_title(item->indicator.get(), state.title.value_or("").c_str());
    g_signal_connect(item->indicator.get(), "scroll-event", G_CALLBACK(on_scroll), item.get());
    Item& made = *item;
    items_[key] = std::move(item);
    if (auto shown = show_image(made, state); !shown) {
        remove(key);
        return shown;
    }
    library->set_status(made.indicator.get(),
                        state.visible ? APP_INDICATOR_STATUS_ACTIVE : APP_INDICATOR_STATUS_PASSIVE);
    return {};
}

Result<void> TrayIcons::update(std::uint32_t key, const TrayIconState& state, TrayChange change) {
    auto found = items_.find(key);
    if (found == items_.end()) return fail(ErrorKind::not_found, "the tray icon has gone");
    Item& item = *found->second;
    const Appindicator* library = WEFT_TRY(appindicator());
    switch (change) {
    case TrayChange::icon:
    case TrayChange::temp_dir:
        return show_image(item, state);
    case TrayChange::title:
        library->set_title(item.indicator.get(), state.title.value_or("").c_str());
        return {};
    case TrayChange::visible:
        library->set_status(item.indicator.get(), state.visible ? APP_INDICATOR_STATUS_ACTIVE
                                                                : APP_INDICATOR_STATUS_PASSIVE);
        return {};
    case TrayChange::tooltip:
    case TrayChange::menu_on_left_click: {
        std::lock_guard lock(shared_->mutex);
        auto& exported = shared_->items[item.path];
        exported.tooltip = state.tooltip.value_or("");
        exported.item_is_menu = state.menu_on_left_click;
    }
        if (change == TrayChange::tooltip && bus_)
            g_dbus_connection_emit_signal(bus_.get(), nullptr, item.path.c_str(), item_interface,
                                          "NewToolTip", nullptr, nullptr);
        return {};
    case TrayChange::menu:
        show_menu(item, state);
        return {};
    }
    return {};
}

void TrayIcons::remove(std::uint32_t key) {
    auto found = items_.find(key);
    if (found == items_.end()) return;
    std::unique_ptr<Item> item = std::move(found->second);
    items_.erase(found);
    {
        std::lock_guard lock(shared_->mutex);
        shared_->items.erase(item->path);
        std::erase_if(shared_->get_all,
                      [&](const auto& call) { return call.second == item->path; });
    }
    g_signal_handlers_disconnect_by_data(item->indicator.get(), item.get());
    // Disposing the indicator takes its object and menu off the bus; then nothing else shows
    // the menu.
    item->indicator.reset();
    gtk_widget_destroy(item->menu.get());
    if (!item->file.empty()) g_unlink(item->file.c_str());
}

void TrayIcons::remove_all() {
    while (!items_.empty())
        remove(items_.begin()->first);
    if (!private_folder_.empty()) {
        g_rmdir(private_folder_.c_str());
        private_folder_.clear();
    }
}

} // namespace weft::gtk
