"""A private system bus, and a stand-in GeoClue2 location service on it (see bus_service.py).

WebKitGTK outside a sandbox asks GeoClue2 for the position, on the system bus, once a page's
geolocation request is allowed: Manager.CreateClient, the client's DesktopId and
RequestedAccuracyLevel properties, Client.Start, then the Location object named by the client's
LocationUpdated signal, whose properties it reads. The program finds the private bus through
DBUS_SYSTEM_BUS_ADDRESS (`SystemBus.env`), so that a test decides whether a location service
exists and where it says the machine is:

    with SystemBus(desk) as system, GeoClue(desk, system.address, 48.8584, 2.2945) as geoclue:
        proc = desk.launch([EXE], dict(home.env, **system.env))
        ...
        geoclue.wait_for_record(lambda r: r["call"] == "Start", what="the client's start")

Every call and property set is recorded; a bus without the stand-in is a desktop with no
location service.
"""

import subprocess
import sys
import time

from .bus_service import BusStandIn, record, serve
from .processes import end_process

NAME = "org.freedesktop.GeoClue2"
MANAGER_PATH = "/org/freedesktop/GeoClue2/Manager"
CLIENT_PATH = "/org/freedesktop/GeoClue2/Client/1"
LOCATION_PATH = "/org/freedesktop/GeoClue2/Client/1/Location/1"

MANAGER_XML = """<node><interface name="org.freedesktop.GeoClue2.Manager">
  <method name="GetClient"><arg type="o" direction="out"/></method>
  <method name="CreateClient"><arg type="o" direction="out"/></method>
  <method name="DeleteClient"><arg type="o" direction="in"/></method>
  <method name="AddAgent"><arg type="s" direction="in"/></method>
  <property name="InUse" type="b" access="read"/>
  <property name="AvailableAccuracyLevel" type="u" access="read"/>
</interface></node>"""

CLIENT_XML = """<node><interface name="org.freedesktop.GeoClue2.Client">
  <method name="Start"/>
  <method name="Stop"/>
  <property name="Location" type="o" access="read"/>
  <property name="DistanceThreshold" type="u" access="readwrite"/>
  <property name="TimeThreshold" type="u" access="readwrite"/>
  <property name="DesktopId" type="s" access="readwrite"/>
  <property name="RequestedAccuracyLevel" type="u" access="readwrite"/>
  <property name="Active" type="b" access="read"/>
  <signal name="LocationUpdated"><arg type="o" name="old"/><arg type="o" name="new"/></signal>
</interface></node>"""

LOCATION_XML = """<node><interface name="org.freedesktop.GeoClue2.Location">
  <property name="Latitude" type="d" access="read"/>
  <property name="Longitude" type="d" access="read"/>
  <property name="Accuracy" type="d" access="read"/>
  <property name="Altitude" type="d" access="read"/>
  <property name="Speed" type="d" access="read"/>
  <property name="Heading" type="d" access="read"/>
  <property name="Description" type="s" access="read"/>
  <property name="Timestamp" type="(tt)" access="read"/>
</interface></node>"""


class SystemBus:
    """A message bus of the test's own that the program takes for the system bus: `env` holds
    the DBUS_SYSTEM_BUS_ADDRESS that names it."""

    def __init__(self, desk):
        self._desk = desk
        self._proc = None

    def __enter__(self):
        self._proc = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1"], env=self._desk.env,
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
            text=True)
        self.address = self._proc.stdout.readline().strip()
        if not self.address:
            self.__exit__(None, None, None)
            raise RuntimeError("the private system bus did not start")
        self.env = {"DBUS_SYSTEM_BUS_ADDRESS": self.address}
        return self

    def __exit__(self, *exc):
        end_process(self._proc)
        self._proc.stdout.close()


class GeoClue(BusStandIn):
    """The stand-in on the bus at `address`, which puts the machine at `latitude`, `longitude`
    within `accuracy` metres."""

    bus_name = NAME

    def __init__(self, desk, address, latitude, longitude, accuracy=25.0):
        super().__init__(desk)
        self._args = [address, repr(latitude), repr(longitude), repr(accuracy)]

    def service_args(self):
        return self._args

    def calls(self):
        return [r["call"] for r in self.recorded()]


def run(address, latitude, longitude, accuracy):
    from gi.repository import Gio, GLib

    bus = Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
        | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
    client = {"DistanceThreshold": GLib.Variant("u", 0), "TimeThreshold": GLib.Variant("u", 0),
              "DesktopId": GLib.Variant("s", ""), "RequestedAccuracyLevel": GLib.Variant("u", 0),
              "Active": GLib.Variant("b", False), "Location": GLib.Variant("o", "/")}
    now = int(time.time())
    location = {"Latitude": GLib.Variant("d", latitude),
                "Longitude": GLib.Variant("d", longitude),
                "Accuracy": GLib.Variant("d", accuracy), "Altitude": GLib.Variant("d", 35.0),
                "Speed": GLib.Variant("d", -1.0), "Heading": GLib.Variant("d", -1.0),
                "Description": GLib.Variant("s", "stand-in"),
                "Timestamp": GLib.Variant("(tt)", (now, 0))}

    def manager_call(connection, sender, path, interface, method, parameters, invocation):
        record(call=method)
        if method in ("GetClient", "CreateClient"):
            invocation.return_value(GLib.Variant("(o)", (CLIENT_PATH,)))
        else:
            invocation.return_value(None)

    def manager_property(connection, sender, path, interface, name):
        return GLib.Variant("b", False) if name == "InUse" else GLib.Variant("u", 8)

    def client_call(connection, sender, path, interface, method, parameters, invocation):
        record(call=method, desktop_id=client["DesktopId"].unpack(),
               accuracy_level=client["RequestedAccuracyLevel"].unpack())
        invocation.return_value(None)
        if method == "Start":
            # As GeoClue does once it has a fix: the client names its new Location object.
            client["Active"] = GLib.Variant("b", True)
            client["Location"] = GLib.Variant("o", LOCATION_PATH)
            bus.emit_signal(None, CLIENT_PATH, "org.freedesktop.GeoClue2.Client",
                            "LocationUpdated", GLib.Variant("(oo)", ("/", LOCATION_PATH)))
        elif method == "Stop":
            client["Active"] = GLib.Variant("b", False)

    def client_property(connection, sender, path, interface, name):
        return client[name]

    def set_client_property(connection, sender, path, interface, name, value):
        record(call="Set", property=name, value=value.unpack())
        client[name] = value
        return True

    def location_property(connection, sender, path, interface, name):
        return location[name]

    def node(xml):
        return Gio.DBusNodeInfo.new_for_xml(xml).interfaces[0]

    bus.register_object(CLIENT_PATH, node(CLIENT_XML), client_call, client_property,
                        set_client_property)
    bus.register_object(LOCATION_PATH, node(LOCATION_XML), None, location_property, None)
    serve(NAME, MANAGER_PATH, MANAGER_XML, manager_call, manager_property, bus)


if __name__ == "__main__":
    run(sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4]))
