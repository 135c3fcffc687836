"""A stand-in desktop notification server (org.freedesktop.Notifications) on a desktop
session's bus (see bus_service.py). It records each notification it is asked to show:

    with NotificationServer(desk) as server:
        shown = server.wait_for(lambda n: n["summary"] == "orders")
"""

from .bus_service import BusStandIn, record, serve

NAME = "org.freedesktop.Notifications"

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


def run():
    from gi.repository import GLib

    counter = [0]

    def on_call(connection, sender, path, interface, method, params, invocation):
        if method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["body", "actions"],)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("stand-in", "tests", "1", "1.2")))
        elif method == "Notify":
            app, replaces, icon, summary, body, actions, _hints, timeout = params.unpack()
            counter[0] += 1
            record(app_name=app, summary=summary, body=body, actions=actions, id=counter[0])
            invocation.return_value(GLib.Variant("(u)", (counter[0],)))
        elif method == "CloseNotification":
            invocation.return_value(None)

    serve(NAME, "/org/freedesktop/Notifications", INTERFACE, on_call)


class NotificationServer(BusStandIn):
    bus_name = NAME

    @property
    def shown(self):
        return self.recorded()

    def wait_for(self, match, timeout=10):
        return self.wait_for_record(match, timeout, what="such a notification")


if __name__ == "__main__":
    run()
