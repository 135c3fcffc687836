"""A stand-in file manager on a DesktopSession's D-Bus session bus.

It owns org.freedesktop.FileManager1 and records the URIs of every ShowItems call, one a line,
in a file that tests read; `FileManager(desk, answers=False)` never answers them. It holds the name while the `with` block runs:

    with DesktopSession() as desk, FileManager(desk) as manager:
        ...
        manager.shown()   # ['file:///...']

The service runs under the system interpreter, which has the GObject bindings (python3-gi).
"""

import os
import subprocess
import sys
import time

SERVICE = """
import sys
from gi.repository import Gio, GLib

XML = '''<node><interface name="org.freedesktop.FileManager1">
  <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
  <method name="ShowFolders"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
</interface></node>'''
record = sys.argv[1]
answers = sys.argv[3] == "answer"
held = []  # calls left unanswered, kept so that GLib does not answer them with an error

def call(connection, sender, path, interface, method, parameters, invocation):
    if method == "ShowItems":
        with open(record, "a", encoding="utf-8") as f:
            for uri in parameters.unpack()[0]:
                f.write(uri + "\\n")
    if answers:
        invocation.return_value(None)
    else:
        held.append(invocation)

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
bus.register_object("/org/freedesktop/FileManager1",
                    Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0], call, None, None)
reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                      "RequestName", GLib.Variant("(su)", ("org.freedesktop.FileManager1", 4)),
                      GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, -1, None)
if reply.unpack()[0] != 1:
    sys.exit("the name is taken")
open(sys.argv[2], "w").close()
GLib.MainLoop().run()
"""


class FileManager:
    def __init__(self, desk, answers=True):
        """With `answers` off, it records each call and never answers it, as a hung file
        manager would."""
        self._desk = desk
        self._answers = answers
        self.record = os.path.join(desk.home, "file-manager-shown.txt")
        self._script = os.path.join(desk.home, "file_manager_service.py")
        with open(self._script, "w") as f:
            f.write(SERVICE)

    def __enter__(self):
        ready = os.path.join(self._desk.home, "file-manager-ready")
        if os.path.exists(ready):
            os.remove(ready)
        self._proc = subprocess.Popen(["/usr/bin/python3", self._script, self.record, ready,
                                       "answer" if self._answers else "hold"],
                                      env=self._desk.env, stdin=subprocess.DEVNULL,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while not os.path.exists(ready):
            if time.monotonic() > deadline or self._proc.poll() is not None:
                self.__exit__()
                raise RuntimeError("the stand-in file manager did not take its bus name")
            time.sleep(0.1)
        return self

    def __exit__(self, *exc):
        if self._proc.poll() is None:
            self._proc.terminate()
            self._proc.wait(5)

    def shown(self):
        try:
            with open(self.record, encoding="utf-8") as f:
                return [line.rstrip("\n") for line in f if line.strip()]
        except FileNotFoundError:
            return []


if __name__ == "__main__":
    sys.exit("a module for tests")
