#include "instance_bus.hpp"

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

// One claim on its way. Whichever comes first, the bus's answer or the bound, answers; the
// other only cleans up.
struct Claim {
    InstanceBus* owner;
    std::string app_id;
    std::chrono::milliseconds bound;
    std::function<void(NameClaim)> done;
    GObjectHandle<GCancellable> cancel = adopt(g_cancellable_new());
    guint timer = 0;

    void finish(NameClaim claim) {
        if (timer) g_source_remove(timer);
        timer = 0;
        if (claim != NameClaim::owned) owner->withdraw();
        if (auto answer = std::exchange(done, nullptr)) answer(claim);
    }
};

using ClaimRef = std::shared_ptr<Claim>;

// RequestName's replies (the D-Bus specification's values).
constexpr guint32 primary_owner = 1;
constexpr guint32 already_owner = 4;
constexpr guint32 do_not_queue = 4;

void on_name_requested(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<ClaimRef> claim(static_cast<ClaimRef*>(data));
    GErrorSlot error;
    GVariantHandle reply(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
    guint32 answer = 0;
    if (reply) g_variant_get(reply.get(), "(u)", &answer);
    if (!(*claim)->done) {
        // The bound passed first and the start went on without the name: a name owned now
        // would only turn later starts away unanswered.
        if (answer == primary_owner)
            g_dbus_connection_call(G_DBUS_CONNECTION(source), "org.freedesktop.DBus",
                                   "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
                                   g_variant_new("(s)", (*claim)->app_id.c_str()), nullptr,
                                   G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
        return;
    }
    if (!reply) return (*claim)->finish(NameClaim::no_bus);
    (*claim)->finish(answer == primary_owner || answer == already_owner ? NameClaim::owned
                                                                        : NameClaim::taken);
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<ClaimRef> claim(static_cast<ClaimRef*>(data));
    Claim& c = **claim;
    GErrorSlot error;
    auto bus = GObjectRef<GDBusConnection>::adopt(g_bus_get_finish(result, error.out()));
    if (!c.done) return;
    if (!bus) return c.finish(NameClaim::no_bus);
    InstanceBus& owner = *c.owner;
    owner.bus = bus;
    // The interface is offered before the name is asked for, so that a start that finds the
    // name taken can call it at once.
    if (!owner.registration)
        owner.registration =
            g_dbus_connection_register_object(bus.get(), object_path_of(c.app_id).c_str(),
                                              interface_info(), &vtable, &owner, nullptr, nullptr);
    if (!owner.registration) return c.finish(NameClaim::no_bus);
    g_dbus_connection_call(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "RequestName",
                           g_variant_new("(su)", c.app_id.c_str(), do_not_queue),
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, int(c.bound.count()),
                           c.cancel.get(), on_name_requested, new ClaimRef(*claim));
}

gboolean on_claim_bound(gpointer data) {
    Claim& c = **static_cast<ClaimRef*>(data);
    c.timer = 0;
    g_cancellable_cancel(c.cancel.get());
    c.finish(NameClaim::no_bus);
    return G_SOURCE_REMOVE;
}

bool remote_error_is(const GError* error, std::initializer_list<const char*> names) {
    if (!g_dbus_error_is_remote_error(error)) return false;
    GCharHandle name(g_dbus_error_get_remote_error(error));
    for (const char* candidate : names)
        if (name && g_str_equal(name.get(), candidate)) return true;
    return false;
}

struct Ask {
    std::function<void(PresentReply)> done;
};

void on_activated(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Ask> ask(static_cast<Ask*>(data));
    GErrorSlot error;
    GVariantHandle reply(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
    if (reply) return ask->done(PresentReply::presented);
    GError* failure = *error.out();
    if (g_error_matches(failure, G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
        return ask->done(PresentReply::no_answer);
    // The owner left the bus, before or while it was asked, or the bus itself went.
    if (remote_error_is(failure, {"org.freedesktop.DBus.Error.ServiceUnknown",
                                  "org.freedesktop.DBus.Error.NameHasNoOwner",
                                  "org.freedesktop.DBus.Error.NoReply"}) ||
        g_error_matches(failure, G_IO_ERROR, G_IO_ERROR_CLOSED))
        return ask->done(PresentReply::gone);
    ask->done(PresentReply::refused);
}

} // namespace

std::string object_path_of(const std::string& app_id) {
    std::string path = "/";
    for (char c : app_id)
        path += c == '.' ? '/' : c == '-' ? '_' : c;
    return path;
}

void InstanceBus::withdraw() {
    if (registration && bus) g_dbus_connection_unregister_object(bus.get(), registration);
    registration = 0;
}

void InstanceBus::claim(const std::string& app_id, std::chrono::milliseconds bound,
                        std::function<void(NameClaim)> done) {
    auto claim = std::make_shared<Claim>(Claim{this, app_id, bound, std::move(done)});
    claim->timer = g_timeout_add_full(G_PRIORITY_DEFAULT, guint(bound.count()), on_claim_bound,
                                      new ClaimRef(claim), delete_user_data<ClaimRef>);
    g_bus_get(G_BUS_TYPE_SESSION, claim->cancel.get(), on_bus, new ClaimRef(claim));
}

void InstanceBus::ask_owner_to_present(const std::string& app_id, const std::string& startup_id,
                                       std::chrono::milliseconds bound,
                                       std::function<void(PresentReply)> done) {
    if (!bus) return done(PresentReply::gone);
    GVariantBuilder platform_data;
    g_variant_builder_init(&platform_data, G_VARIANT_TYPE_VARDICT);
    if (!startup_id.empty()) {
        g_variant_builder_add(&platform_data, "{sv}", "desktop-startup-id",
                              g_variant_new_string(startup_id.c_str()));
        g_variant_builder_add(&platform_data, "{sv}", "activation-token",
                              g_variant_new_string(startup_id.c_str()));
    }
    g_dbus_connection_call(bus.get(), app_id.c_str(), object_path_of(app_id).c_str(),
                           application_interface, "Activate",
                           g_variant_new("(a{sv})", &platform_data), nullptr,
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, int(bound.count()), nullptr,
                           on_activated, new Ask{std::move(done)});
}

} // namespace weft::gtk
