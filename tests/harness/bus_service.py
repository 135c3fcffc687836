"""The base of the stand-in desktop services on a desktop session's D-Bus session bus.

A stand-in is a process of its own under the system interpreter (which has the GObject
bindings, python3-gi), started from the module that defines it (`python3 -m harness.<module>`):

- its service side calls `serve(bus_name, path, interface_xml, on_call, ...)`, which exports the
  object, takes the well-known name (and ends the process if the name is taken), says "ready" on
  standard output and runs the main loop; `record(**what)` then writes one JSON line for each
  thing the service was asked or saw;
- its test side is a `BusStandIn` subclass naming the bus name and the service's arguments. Used
  as a context manager, it starts the service, waits for its ready line (the name is taken by
  then), gathers the JSON lines in `records`, and ends the service on exit.

    class FileManager(BusStandIn):
        bus_name = "org.freedesktop.FileManager1"

    with FileManager(desk) as manager:
        manager.wait_for_record(lambda r: r["method"] == "ShowItems", what="a ShowItems call")
"""

import json
import os
import subprocess
import sys
import threading

from .processes import end_process
from .waiting import wait_until

SYSTEM_PYTHON = "/usr/bin/python3"
TESTS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
READY = "ready"
# How long a service may take to take its name.
START_TIMEOUT = 10


class BusStandIn:
    """The test side of a stand-in service; see the module's text."""

    bus_name = None  # the well-known name the service owns

    def __init__(self, desk):
        self._desk = desk
        self._proc = None
        self._changed = threading.Condition()
        self._ready = False
        self.records = []
        self.log = os.path.join(desk.home, f"stand-in-{self.bus_name}.log")

    def service_args(self):
        """The arguments the service side gets after its module's name."""
        return []

    def __enter__(self):
        with open(self.log, "w") as log:
            self._proc = subprocess.Popen(
                [SYSTEM_PYTHON, "-m", type(self).__module__, *self.service_args()],
                env=dict(self._desk.env, PYTHONPATH=TESTS), stdin=subprocess.DEVNULL,
                stdout=subprocess.PIPE, stderr=log, text=True)
        threading.Thread(target=self._read, daemon=True).start()

        def ready():
            if self._proc.poll() is not None and not self._ready:
                raise RuntimeError(f"the stand-in for {self.bus_name} ended with status "
                                   f"{self._proc.returncode}: {self._log_text()}")
            return self._ready
        try:
            wait_until(ready, START_TIMEOUT, what=f"the stand-in to take {self.bus_name}",
                       seen=self._log_text, changed=self._changed)
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        end_process(self._proc)

    def _read(self):
        for line in self._proc.stdout:
            with self._changed:
                if line.strip() == READY:
                    self._ready = True
                elif line.strip():
                    self.records.append(json.loads(line))
                self._changed.notify_all()
        with self._changed:  # the service ended: whoever waits learns it now
            self._changed.notify_all()

    def _log_text(self):
        try:
            with open(self.log, encoding="utf-8", errors="replace") as f:
                return f.read()[-1000:]
        except OSError:
            return ""

    def recorded(self):
        """What the service has recorded so far, oldest first."""
        with self._changed:
            return list(self.records)

    def wait_for_record(self, match, timeout=20, what="a record"):
        """The first record for which `match` is true, once the service has written it."""
        def found():
            return next((r for r in self.records if match(r)), None)
        return wait_until(found, timeout, what=what, seen=lambda: self.records,
                          changed=self._changed)


# -- the service side (in the stand-in's own process) --------------------------------------------
def session_bus():
    from gi.repository import Gio
    return Gio.bus_get_sync(Gio.BusType.SESSION, None)


def record(**what):
    """Tells the test side what the service was asked or saw: one JSON line."""
    print(json.dumps(what), flush=True)


def serve(bus_name, path, interface_xml, on_call, get_property=None, bus=None):
    """Exports the interface at `path`, takes `bus_name`, says ready, and runs until the process
    is ended. Ends the process at once if the name is taken."""
    from gi.repository import Gio, GLib

    bus = bus or session_bus()
    bus.register_object(path, Gio.DBusNodeInfo.new_for_xml(interface_xml).interfaces[0],
                        on_call, get_property, None)
    reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "RequestName", GLib.Variant("(su)", (bus_name, 4)),  # do not queue
                          GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, -1, None)
    if reply.unpack()[0] != 1:  # the primary owner
        sys.exit(f"the name {bus_name} is taken")
    print(READY, flush=True)
    GLib.MainLoop().run()
