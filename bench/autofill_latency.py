"""Time from a key press to the form autofill list being on the screen, in the program's main
window on the stand-in admin site.

    python3 bench/autofill_latency.py --build build/bench [--rounds 41]

The page's one field has a remembered value (submitted once first). Each round presses "a" in
the empty field and polls the pixels under it until the list appears (bench/autofill_latency.c,
through XTEST), then BackSpace takes the list away again. bench/suite.py uses measure() for its
table.
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests"))
from harness import settings as build_settings  # noqa: E402
from harness.admin_site import AdminSite  # noqa: E402
from harness.desktop import DesktopSession, stop  # noqa: E402
from harness.keyboard import prepare_keyboard  # noqa: E402

FIELD = {"left": 100, "top": 100, "width": 300, "height": 24}
PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>latency</title></head><body>
<form method="post" action="/saved">
<input id="customer" name="customer" autofocus
       style="position:absolute;left:%(left)dpx;top:%(top)dpx;width:%(width)dpx;height:%(height)dpx">
</form>
<script>
document.getElementById("customer").addEventListener("input", (event) =>
  fetch("/report", {method: "POST", body: JSON.stringify({event: "input",
                                                          value: event.target.value})}));
window.addEventListener("load", () =>
  fetch("/report", {method: "POST", body: JSON.stringify({event: "load"})}));
</script>
</body></html>
""" % FIELD


def window_origin(desk, window):
    out = desk.run(["xwininfo", "-id", hex(window)])
    values = dict(line.strip().split(":", 1) for line in out.splitlines()
                  if line.strip().startswith("Absolute upper-left"))
    return int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"])


def measure(build, rounds):
    """The key-press-to-list times in milliseconds, one per round that showed the list."""
    settings = build_settings.load(os.path.join(build, "local_settings.json"))
    exe = os.path.join(build, "native", "tevlora")
    tool = os.path.join(build, "bench", "autofill_latency")
    with DesktopSession() as desk, AdminSite(settings["admin_port"]) as site:
        site.pages["/"] = PAGE
        prepare_keyboard(desk.display, "")
        proc = desk.launch([exe])
        try:
            window = desk.wait_for_window("Tevlora")
            site.wait_for_report(lambda r: r.get("event") == "load")
            desk.run(["xdotool", "type", "--delay", "50", "apple-1"])
            desk.run(["xdotool", "key", "Return"])
            site.wait_for_report(lambda r: r.get("value") == "apple-1")
            time.sleep(1.0)  # the submission reaches the store
            desk.run(["xdotool", "key", "ctrl+a", "BackSpace"])
            site.wait_for_report(lambda r: r.get("value") == "")
            x, y = window_origin(desk, window)
            region = [x + FIELD["left"], y + FIELD["top"] + FIELD["height"] + 4, FIELD["width"], 60]
            out = desk.run([tool, *map(str, region), str(rounds)], timeout=rounds * 6 + 30)
        finally:
            stop(proc)
    times = [float(line) for line in out.split() if line != "timeout"]
    missed = sum(1 for line in out.split() if line == "timeout")
    return times, missed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build",
                                                        "bench"))
    parser.add_argument("--rounds", type=int, default=41)
    args = parser.parse_args()
    times, missed = measure(os.path.abspath(args.build), args.rounds)
    if not times:
        sys.exit("the list never showed")
    times.sort()
    print(f"key press to autofill list shown: median {statistics.median(times):.1f} ms, "
          f"p90 {times[int(0.9 * (len(times) - 1))]:.1f} ms, min {times[0]:.1f} ms, "
          f"{len(times)} rounds, {missed} without a list")


if __name__ == "__main__":
    main()
