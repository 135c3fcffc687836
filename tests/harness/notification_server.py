"""A stand-in desktop notification server (org.freedesktop.Notifications) for a private session
bus. Run it as a process of a DesktopSession; it prints one JSON line for each notification it
is asked to show, and the test reads them:

    with NotificationServer(desk) as server:
        shown = server.wait_for(lambda n: n["summary"] == "orders")
"""

import json
import os
import subprocess
import sys
import threading
import time

INTERFACE = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" name="app_name" direction="in"/>
      <arg type="u" name="replaces_id" direction="in"/>
      <arg type="s" name="app_icon" direction="in"/>
      <arg type="s" name="summary" direction="in"/>
      <arg type="s" name="body" direction="in"/>
      <arg type="as" name="actions" direction="in"/>
      <arg type="a{sv}" name="hints" direction="in"/>
      <arg type="i" name="expire_timeout" direction="in"/>
      <arg type="u" name="id" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" name="id" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" name="name" direction="out"/>
      <arg type="s" name="vendor" direction="out"/>
      <arg type="s" name="version" direction="out"/>
      <arg type="s" name="spec_version" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>
"""


def serve():
    from gi.repository import Gio, GLib

    counter = [0]

    def on_call(connection, sender, path, interface, method, params, invocation):
        if method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["body", "actions"],)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("stand-in", "tests", "1", "1.2")))
        elif method == "Notify":
            app, replaces, icon, summary, body, actions, _hints, timeout = params.unpack()
            counter[0] += 1
            print(json.dumps({"app_name": app, "summary": summary, "body": body,
                              "actions": actions, "id": counter[0]}), flush=True)
            invocation.return_value(GLib.Variant("(u)", (counter[0],)))
        elif method == "CloseNotification":
            invocation.return_value(None)

    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)

    def on_bus(connection, name):
        connection.register_object("/org/freedesktop/Notifications", node.interfaces[0],
                                   on_call, None, None)

    Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.Notifications",
                     Gio.BusNameOwnerFlags.NONE, on_bus,
                     lambda *_: print(json.dumps({"ready": True}), flush=True),
                     lambda *_: sys.exit("the name org.freedesktop.Notifications is taken"))
    GLib.MainLoop().run()


class NotificationServer:
    def __init__(self, desk):
        self._desk = desk
        self.shown = []
        self._changed = threading.Condition()

    def __enter__(self):
        self._proc = subprocess.Popen(["/usr/bin/python3", __file__], env=self._desk.env,
                                      stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True)
        ready = self._proc.stdout.readline()
        if '"ready"' not in ready:
            self.__exit__()
            raise RuntimeError("the stand-in notification server did not start")
        threading.Thread(target=self._read, daemon=True).start()
        return self

    def __exit__(self, *exc):
        self._proc.terminate()
        self._proc.wait(5)

    def _read(self):
        for line in self._proc.stdout:
            with self._changed:
                self.shown.append(json.loads(line))
                self._changed.notify_all()

    def wait_for(self, match, timeout=10):
        deadline = time.monotonic() + timeout
        with self._changed:
            while True:
                for shown in self.shown:
                    if match(shown):
                        return shown
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError(f"no such notification was shown; shown: {self.shown}")
                self._changed.wait(left)


if __name__ == "__main__":
    serve()
