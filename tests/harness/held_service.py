"""A stand-in desktop service that never answers (see bus_service.py): it owns a bus name,
exports one interface at one path and records every call to it, method and arguments, while
holding the call unanswered, as a hung service would.

    with HeldService(desk, "org.freedesktop.Notifications", PATH, XML) as server:
        ...
        server.calls("Notify")   # the arguments of each Notify call so far
"""

import json
import sys

from .bus_service import BusStandIn, record, serve


class HeldService(BusStandIn):
    def __init__(self, desk, bus_name, path, interface_xml):
        self.bus_name = bus_name
        super().__init__(desk)
        self._path = path
        self._xml = interface_xml

    def service_args(self):
        return [self.bus_name, self._path, self._xml]

    def calls(self, method):
        """The arguments of each call of `method` so far, oldest first."""
        return [r["arguments"] for r in self.recorded() if r["method"] == method]


def run(bus_name, path, interface_xml):
    held = []  # calls left unanswered, kept so that GLib does not answer them with an error

    def call(connection, sender, object_path, interface, method, parameters, invocation):
        # Through JSON and back, so that D-Bus values JSON cannot carry become their text.
        record(method=method,
               arguments=json.loads(json.dumps(parameters.unpack(), default=str)))
        held.append(invocation)

    serve(bus_name, path, interface_xml, call)


if __name__ == "__main__":
    run(*sys.argv[1:4])
