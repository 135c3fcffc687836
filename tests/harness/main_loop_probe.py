"""How long a program's main loop goes without answering, measured from outside.

Run as `python3 -m harness.main_loop_probe` on a desktop session (DISPLAY and DBUS_SESSION_BUS_ADDRESS set): it finds the
application named by its first argument in the AT-SPI tree and asks for the screen box of its
first window every 50 ms. Each answer comes from the program's main loop, so the longest wait is
the longest stall. It stops when its standard input closes and prints {"longest_ms", "asked"}.

    with MainLoopProbe(desk, "com.ondrik.tevlora") as probe:
        ...
    probe.longest_ms
"""

import json
import os
import subprocess
import sys
import threading
import time

from .waiting import wait_until

TESTS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


class MainLoopProbe:
    def __init__(self, desk, application):
        # Debian's python3-gi, with the Atspi typelib, exists for the system interpreter only.
        self._argv = ["/usr/bin/python3", "-m", __name__, application]
        self._env = dict(os.environ, DISPLAY=desk.env["DISPLAY"],
                         DBUS_SESSION_BUS_ADDRESS=desk.env["DBUS_SESSION_BUS_ADDRESS"],
                         PYTHONPATH=TESTS)
        self.longest_ms = None
        self.asked = 0

    def __enter__(self):
        self._proc = subprocess.Popen(self._argv, env=self._env, stdin=subprocess.PIPE,
                                      stdout=subprocess.PIPE, text=True)
        started = self._proc.stdout.readline()
        if not started.startswith("probing"):
            raise RuntimeError(f"the main-loop probe did not start: {started!r}")
        return self

    def __exit__(self, *exc):
        self._proc.stdin.close()
        result = json.loads(self._proc.stdout.read() or "{}")
        self._proc.wait(60)
        self.longest_ms = result.get("longest_ms")
        self.asked = result.get("asked", 0)


def probe(application):
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi
    Atspi.init()
    Atspi.set_timeout(600000, 600000)  # wait as long as it takes: the wait is what is measured

    def first_window():
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app and app.get_name() == application and app.get_child_count() > 0:
                return app.get_child_at_index(0)
        return None

    try:
        window = wait_until(first_window, 30, 0.2, what=f"the application {application}")
    except TimeoutError as error:
        print("no such application:", error, flush=True)
        return
    print("probing", flush=True)

    stop = threading.Event()
    threading.Thread(target=lambda: (sys.stdin.read(), stop.set()), daemon=True).start()
    longest, asked = 0.0, 0
    while not stop.is_set():
        start = time.monotonic()
        try:
            Atspi.Component.get_extents(window, Atspi.CoordType.SCREEN)
        except Exception:
            pass
        longest = max(longest, (time.monotonic() - start) * 1000)
        asked += 1
        stop.wait(0.05)
    print(json.dumps({"longest_ms": round(longest, 1), "asked": asked}), flush=True)


if __name__ == "__main__":
    probe(sys.argv[1])
