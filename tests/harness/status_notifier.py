"""A stand-in StatusNotifierWatcher on a DesktopSession's D-Bus session bus, and a host's view
of the items registered with it.

The watcher owns org.kde.StatusNotifierWatcher, says that a host is registered, accepts
RegisterStatusNotifierItem (a bus name or an object path of the caller) and signals each item
registered and unregistered. An item is gone when its bus name goes, or when its object no
longer answers: the watcher asks every registered item for its Id twice a second. It records
each event (see bus_service.py):

    with DesktopSession() as desk, StatusNotifierWatcher(desk) as watcher:
        ...
        service = watcher.wait_for("registered")["service"]   # ":1.7/org/ayatana/..."
        item = StatusNotifierItem(desk, service)
        item.get("Title"), item.call("Activate", "(ii)", (10, 20))

The service runs under the system interpreter, which has the GObject bindings (python3-gi);
tests that use StatusNotifierItem run under it too.
"""

from .bus_service import BusStandIn, record, serve, session_bus

WATCHER_XML = """<node><interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg type="s" name="service" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg type="s" name="service" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s" name="service"/></signal>
  <signal name="StatusNotifierItemUnregistered"><arg type="s" name="service"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
</interface></node>"""

WATCHER_NAME = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
ITEM_INTERFACE = "org.kde.StatusNotifierItem"


def run_watcher():
    """The watcher's service: runs until it is ended."""
    from gi.repository import Gio, GLib

    bus = session_bus()
    items = {}  # service text -> (bus name, object path)

    def write(event, **data):
        record(event=event, **data)

    def emit(signal, service):
        bus.emit_signal(None, WATCHER_PATH, WATCHER_NAME, signal, GLib.Variant("(s)", (service,)))

    def unregister(service, why):
        if items.pop(service, None) is not None:
            write("unregistered", service=service, why=why)
            emit("StatusNotifierItemUnregistered", service)

    def call(connection, sender, path, interface, method, parameters, invocation):
        if method == "RegisterStatusNotifierItem":
            (service,) = parameters.unpack()
            name, item_path = (sender, service) if service.startswith("/") else (service, "/StatusNotifierItem")
            text = name + item_path
            if text not in items:
                items[text] = (name, item_path)
                write("registered", service=text, name=name, path=item_path)
                emit("StatusNotifierItemRegistered", text)
        elif method == "RegisterStatusNotifierHost":
            bus.emit_signal(None, WATCHER_PATH, WATCHER_NAME, "StatusNotifierHostRegistered", None)
        invocation.return_value(None)

    def get_property(connection, sender, path, interface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", sorted(items))
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        return GLib.Variant("i", 0)

    def name_owner_changed(connection, sender, path, interface, signal, parameters):
        name, old, new = parameters.unpack()
        if not new:
            for service, (owner, _) in list(items.items()):
                if owner in (name, old):
                    unregister(service, "name")

    def probe():
        for service, (name, path) in list(items.items()):
            def answered(source, result, service=service):
                try:
                    source.call_finish(result)
                except GLib.Error:
                    unregister(service, "object")
            bus.call(name, path, "org.freedesktop.DBus.Properties", "Get",
                     GLib.Variant("(ss)", (ITEM_INTERFACE, "Id")), None,
                     Gio.DBusCallFlags.NONE, 2000, None, answered)
        return True

    bus.signal_subscribe("org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                         "/org/freedesktop/DBus", None, Gio.DBusSignalFlags.NONE,
                         name_owner_changed)
    GLib.timeout_add(500, probe)
    serve(WATCHER_NAME, WATCHER_PATH, WATCHER_XML, call, get_property, bus)


class StatusNotifierWatcher(BusStandIn):
    bus_name = WATCHER_NAME

    def events(self):
        return self.recorded()

    def wait_for(self, event, timeout=20, **match):
        return self.wait_for_record(
            lambda each: each["event"] == event and all(each.get(k) == v
                                                        for k, v in match.items()),
            timeout, what=f"the watcher to see {event} {match}")


class StatusNotifierItem:
    """A host's view of one registered item: its properties, its methods and its menu."""

    def __init__(self, desk, service):
        from gi.repository import Gio

        self._bus = Gio.DBusConnection.new_for_address_sync(
            desk.env["DBUS_SESSION_BUS_ADDRESS"],
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        slash = service.index("/")
        self.name, self.path = service[:slash], service[slash:]

    def _call(self, path, interface, method, signature, args, reply=None):
        from gi.repository import Gio, GLib

        parameters = GLib.Variant(signature, args) if signature else None
        result = self._bus.call_sync(self.name, path, interface, method, parameters,
                                     GLib.VariantType(reply) if reply else None,
                                     Gio.DBusCallFlags.NONE, 5000, None)
        return result.unpack() if result is not None else None

    def get(self, name):
        return self._call(self.path, "org.freedesktop.DBus.Properties", "Get", "(ss)",
                          (ITEM_INTERFACE, name), "(v)")[0]

    def get_all(self):
        return self._call(self.path, "org.freedesktop.DBus.Properties", "GetAll", "(s)",
                          (ITEM_INTERFACE,), "(a{sv})")[0]

    def call(self, method, signature, args):
        return self._call(self.path, ITEM_INTERFACE, method, signature, args)

    def menu_layout(self):
        """The item's menu as com.canonical.dbusmenu gives it: (id, properties, children)."""
        return self._call(self.get("Menu"), "com.canonical.dbusmenu", "GetLayout", "(iias)",
                          (0, -1, []), "(u(ia{sv}av))")[1]

    def click_menu_item(self, item_id):
        from gi.repository import GLib

        self._call(self.get("Menu"), "com.canonical.dbusmenu", "Event", "(isvu)",
                   (item_id, "clicked", GLib.Variant("s", ""), 0))


if __name__ == "__main__":
    run_watcher()
