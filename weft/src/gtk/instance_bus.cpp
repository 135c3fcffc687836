#include "instance_bus.hpp"

#include <algorithm>
#include <memory>

namespace weft::gtk {
namespace {

constexpr const char* application_interface = "org.freedesktop.Application";

// org.freedesktop.Application, as the desktop calls it on an application that is running.
constexpr const char* interface_xml = R"(<node>
  <interface name="org.freedesktop.Application">
    <method name="Activate">
      <arg type="a{sv}" name="platform_data" direction="in"/>
    </method>
    <method name="Open">
      <arg type="as" name="uris" direction="in"/>
      <arg type="a{sv}" name="platform_data" direction="in"/>
    </method>
    <method name="ActivateAction">
      <arg type="s" name="action_name" direction="in"/>
      <arg type="av" name="parameter" direction="in"/>
      <arg type="a{sv}" name="platform_data" direction="in"/>
    </method>
  </interface>
</node>)";

// Parsed once and kept for the process: the registration holds on to it.
GDBusInterfaceInfo* interface_info() {
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(interface_xml, nullptr);
    return node ? node->interfaces[0] : nullptr;
}

// The startup-notification id or activation token in a call's platform data, or "".
std::string startup_id_in(GVariant* platform_data) {
    for (const char* key : {"activation-token", "desktop-startup-id"}) {
        const char* value = nullptr;
        if (g_variant_lookup(platform_data, key, "&s", &value) && value && *value) return value;
    }
    return {};
}

void on_method_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* bus = static_cast<InstanceBus*>(data);
    std::string method_name = method;
    if (method_name == "Activate" || method_name == "Open") {
        // The program takes no files: Open only shows it, like Activate.
        GVariantHandle platform_data(
            g_variant_get_child_value(parameters, method_name == "Open" ? 1 : 0));
        bus->presented(startup_id_in(platform_data.get()));
        g_dbus_method_invocation_return_value(invocation, nullptr);
        return;
    }
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_NOT_SUPPORTED,
                                          "the application has no actions");
}

const GDBusInterfaceVTable vtable = {on_method_call, nullptr, nullptr, {}};

// The session bus, connected within `bound` on the calling thread: GIO connects and
// authenticates asynchronously for a main context of this call's own, which the call runs
// until the connection is made, fails, or the bound passes. What the connection later dispatches
// (the interface's calls) goes to the main loop, as the context is no longer this thread's default.
GObjectRef<GDBusConnection> session_bus_within(std::chrono::milliseconds bound) {
    struct Attempt {
        GObjectRef<GDBusConnection> bus;
        bool done = false;
    };
    // Shared with GIO's callback, which may come after a bound that passed.
    auto attempt = std::make_shared<Attempt>();
    GMainContextHandle context(g_main_context_new());
    g_main_context_push_thread_default(context.get());
    auto cancel = adopt(g_cancellable_new());
    g_bus_get(
        G_BUS_TYPE_SESSION, cancel.get(),
        [](GObject*, GAsyncResult* result, gpointer data) {
            auto owned = take_user_data<std::shared_ptr<Attempt>>(data);
            GErrorSlot error;
            (*owned)->bus =
                GObjectRef<GDBusConnection>::adopt(g_bus_get_finish(result, error.out()));
            (*owned)->done = true;
        },
        user_data<std::shared_ptr<Attempt>>(attempt));
    const gint64 deadline = g_get_monotonic_time() + gint64(bound.count()) * 1000;
    while (!attempt->done && g_get_monotonic_time() < deadline) {
        // Wakes at the deadline at the latest.
        GSourceHandle timer(g_timeout_source_new(
            guint(std::max<gint64>(1, (deadline - g_get_monotonic_time()) / 1000))));
        g_source_set_callback(
            timer.get(), [](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
        g_source_attach(timer.get(), context.get());
        g_main_context_iteration(context.get(), TRUE);
        g_source_destroy(timer.get());
    }
    // Late, the callback would only be queued on this context, which nothing dispatches again:
    // it holds its own share of the attempt.
    if (!attempt->done) g_cancellable_cancel(cancel.get());
    g_main_context_pop_thread_default(context.get());
    return attempt->bus;
}

// RequestName's replies and flag, as the bus daemon defines them.
constexpr guint32 primary_owner = 1;
constexpr guint32 already_owner = 4;
constexpr guint32 do_not_queue = 4;

bool remote_error_is(const GError* error, std::initializer_list<const char*> names) {
    if (!g_dbus_error_is_remote_error(error)) return false;
    GCharHandle name(g_dbus_error_get_remote_error(error));
    for (const char* candidate : names)
        if (name && g_str_equal(name.get(), candidate)) return true;
    return false;
}

PresentReply reply_of(const GError* failure) {
    if (g_error_matches(failure, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) return PresentReply::no_answer;
    // The owner left the bus, before or while it was asked, or the bus itself went.
    if (remote_error_is(failure, {"org.freedesktop.DBus.Error.ServiceUnknown",
                                  "org.freedesktop.DBus.Error.NameHasNoOwner",
                                  "org.freedesktop.DBus.Error.NoReply"}) ||
        g_error_matches(failure, G_IO_ERROR, G_IO_ERROR_CLOSED))
        return PresentReply::gone;
    return PresentReply::refused;
}

} // namespace

std::string object_path_of(const std::string& app_id) {
    std::string path = "/";
    for (char c : app_id)
        path += c == '.' ? '/' : c == '-' ? '_' : c;
    return path;
}

void InstanceBus::withdraw() {
    if (registration_ && bus_) g_dbus_connection_unregister_object(bus_.get(), registration_);
    registration_ = 0;
}

NameClaim InstanceBus::claim(const std::string& app_id, std::chrono::milliseconds bound) {
    const gint64 deadline = g_get_monotonic_time() + gint64(bound.count()) * 1000;
    if (!bus_) bus_ = session_bus_within(bound);
    if (!bus_) return NameClaim::no_bus;
    // The interface is offered before the name is asked for, so that a start that finds the
    // name taken can call it at once.
    if (!registration_)
        registration_ =
            g_dbus_connection_register_object(bus_.get(), object_path_of(app_id).c_str(),
                                              interface_info(), &vtable, this, nullptr, nullptr);
    if (!registration_) return NameClaim::no_bus;
    const int left = int(std::max<gint64>(1, (deadline - g_get_monotonic_time()) / 1000));
    GErrorSlot error;
    GVariantHandle reply(g_dbus_connection_call_sync(
        bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", app_id.c_str(), do_not_queue), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, left, nullptr, error.out()));
    guint32 answer = 0;
    if (reply) g_variant_get(reply.get(), "(u)", &answer);
    if (answer == primary_owner || answer == already_owner) return NameClaim::owned;
    withdraw();
    return reply ? NameClaim::taken : NameClaim::no_bus;
}

PresentReply InstanceBus::ask_owner_to_present(const std::string& app_id,
                                               const std::string& startup_id,
                                               std::chrono::milliseconds bound) {
    if (!bus_) return PresentReply::gone;
    GVariantBuilder platform_data;
    g_variant_builder_init(&platform_data, G_VARIANT_TYPE_VARDICT);
    if (!startup_id.empty()) {
        g_variant_builder_add(&platform_data, "{sv}", "desktop-startup-id",
                              g_variant_new_string(startup_id.c_str()));
        g_variant_builder_add(&platform_data, "{sv}", "activation-token",
                              g_variant_new_string(startup_id.c_str()));
    }
    GErrorSlot error;
    GVariantHandle reply(g_dbus_connection_call_sync(
        bus_.get(), app_id.c_str(), object_path_of(app_id).c_str(), application_interface,
        "Activate", g_variant_new("(a{sv})", &platform_data), nullptr,
        G_DBUS_CALL_FLAGS_NO_AUTO_START, int(bound.count()), nullptr, error.out()));
    if (reply) return PresentReply::presented;
    return reply_of(*error.out());
}

} // namespace weft::gtk
