"""A stand-in file manager on a DesktopSession's D-Bus session bus (see bus_service.py).

It owns org.freedesktop.FileManager1 and records the URIs of every ShowItems call;
`FileManager(desk, answers=False)` never answers them. It holds the name while the `with` block
runs:

    with DesktopSession() as desk, FileManager(desk) as manager:
        ...
        manager.shown()   # ['file:///...']
"""

import sys

from .bus_service import BusStandIn, record, serve

NAME = "org.freedesktop.FileManager1"
XML = """<node><interface name="org.freedesktop.FileManager1">
  <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
  <method name="ShowFolders"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
</interface></node>"""


class FileManager(BusStandIn):
    bus_name = NAME

    def __init__(self, desk, answers=True):
        """With `answers` off, it records each call and never answers it, as a hung file
        manager would."""
        super().__init__(desk)
        self._answers = answers

    def service_args(self):
        return ["answer" if self._answers else "hold"]

    def shown(self):
        return [uri for r in self.recorded() if r["method"] == "ShowItems" for uri in r["uris"]]


def run(answers):
    held = []  # calls left unanswered, kept so that GLib does not answer them with an error

    def call(connection, sender, path, interface, method, parameters, invocation):
        record(method=method, uris=parameters.unpack()[0])
        if answers:
            invocation.return_value(None)
        else:
            held.append(invocation)

    serve(NAME, "/org/freedesktop/FileManager1", XML, call)


if __name__ == "__main__":
    run(sys.argv[1] == "answer")
