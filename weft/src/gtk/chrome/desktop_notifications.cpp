#include "desktop_notifications.hpp"

#include "gtk/glib_handles.hpp"

#include <gio/gio.h>
#include <unordered_map>

namespace weft::gtk {
namespace {

constexpr const char* server_name = "org.freedesktop.Notifications";
constexpr const char* server_path = "/org/freedesktop/Notifications";
constexpr const char* server_interface = "org.freedesktop.Notifications";
constexpr const char* id_key = "weft-desktop-notification-id";

// The notifications on the desktop, by the server's id, for its click and close signals.
// Main thread only; an entry holds its notification until the server or the page closes it.
std::unordered_map<guint32, GObjectHandle<WebKitNotification>>& shown() {
    static std::unordered_map<guint32, GObjectHandle<WebKitNotification>> notifications;
    return notifications;
}

void on_server_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                      const gchar* signal, GVariant* parameters, gpointer) {
    guint32 id = 0;
    if (g_strcmp0(signal, "ActionInvoked") == 0) {
        const gchar* action = nullptr;
        g_variant_get(parameters, "(u&s)", &id, &action);
        auto found = shown().find(id);
        if (found != shown().end() && g_strcmp0(action, "default") == 0)
            webkit_notification_clicked(found->second.get());
    } else if (g_strcmp0(signal, "NotificationClosed") == 0) {
        guint32 reason = 0;
        g_variant_get(parameters, "(uu)", &id, &reason);
        shown().erase(id);
    }
}

// The session bus, with the server's signals watched; null when there is no session bus.
GDBusConnection* session_bus() {
    static GDBusConnection* bus = [] {
        GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (connection)
            g_dbus_connection_signal_subscribe(connection, nullptr, server_interface, nullptr,
                                               server_path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                               on_server_signal, nullptr, nullptr);
        return connection;
    }();
    return bus;
}

void on_notification_closed(WebKitNotification* notification, gpointer) {
    auto id = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(notification), id_key));
    if (!id) return;
    g_object_set_data(G_OBJECT(notification), id_key, nullptr);
    if (GDBusConnection* bus = session_bus())
        g_dbus_connection_call(bus, server_name, server_path, server_interface, "CloseNotification",
                               g_variant_new("(u)", id), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                               nullptr, nullptr, nullptr);
    shown().erase(id);
}

void on_notified(GObject* bus, GAsyncResult* result, gpointer data) {
    GObjectHandle<WebKitNotification> notification(static_cast<WebKitNotification*>(data));
    GVariantHandle reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr));
    if (!reply) return; // no notification server: nothing is shown, as on a desktop without one
    guint32 id = 0;
    g_variant_get(reply.get(), "(u)", &id);
    if (!id) return;
    g_object_set_data(G_OBJECT(notification.get()), id_key, GUINT_TO_POINTER(id));
    shown().insert_or_assign(id, std::move(notification));
}

gboolean on_show_notification(WebKitWebView*, WebKitNotification* notification, gpointer) {
    GDBusConnection* bus = session_bus();
    if (!bus) return TRUE;
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&actions, "s", "default");
    g_variant_builder_add(&actions, "s", "");
    const gchar* app = g_get_application_name();
    const gchar* title = webkit_notification_get_title(notification);
    const gchar* body = webkit_notification_get_body(notification);
    g_signal_connect(notification, "closed", G_CALLBACK(on_notification_closed), nullptr);
    g_dbus_connection_call(bus, server_name, server_path, server_interface, "Notify",
                           g_variant_new("(susssasa{sv}i)", app ? app : "", 0u, "",
                                         title ? title : "", body ? body : "", &actions, nullptr,
                                         -1),
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_notified,
                           g_object_ref(notification));
    return TRUE;
}

} // namespace

void show_desktop_notifications(WebKitWebView* view) {
    g_signal_connect(view, "show-notification", G_CALLBACK(on_show_notification), nullptr);
}

} // namespace weft::gtk
