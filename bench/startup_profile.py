"""Where one start's milliseconds go, from exec to the main window mapped and to the admin
page's load event: the program's own timestamps (weft/startup_marks.hpp, written by builds
configured with TEVLORA_STARTUP_MARKS, as the bench preset is) beside what the loopback update
host and the stand-in admin site see.

    python3 bench/startup_profile.py --build build/bench [--runs 9] [--bare] [--no-session-bus]

With --bare it profiles the bare window (bench/bare_window.c) on the same page instead, whose
few marks name the same steps where it has them. With --no-session-bus the started program
finds no D-Bus session bus (the desktop's own programs keep theirs).

Each start runs under bench/time_to_map, which notes the monotonic time just before exec and
hands it to the program; every figure is the median over the starts, in ms from exec.
"""

import argparse
import os
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests"))
import startup_memory  # noqa: E402
from gate_timeline import MarkingHost  # noqa: E402
from harness import settings as build_settings  # noqa: E402
from harness.admin_site import AdminSite  # noqa: E402
from harness.desktop import DesktopSession  # noqa: E402


def read_marks(path):
    """The program's marks (step: ms since exec) and the exec time (monotonic ns), or None."""
    marks, exec_ns = {}, None
    try:
        with open(path) as f:
            for line in f:
                if line.startswith("# exec_ns "):
                    exec_ns = int(line.split()[2])
                    continue
                ms, _, step = line.rstrip("\n").partition(" ")
                marks.setdefault(step, float(ms))
    except OSError:
        pass
    return marks, exec_ns


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build", "bench"))
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--time-to-map", help="bench/time_to_map, where the build has none")
    parser.add_argument("--bare", action="store_true", help="profile the bare window instead")
    parser.add_argument("--no-session-bus", action="store_true",
                        help="start it without a D-Bus session bus (an address that leads nowhere)")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    settings = build_settings.load(os.path.join(build, "local_settings.json"))
    argv = ([os.path.join(build, "bench", "bare_window"), settings["admin_url"]] if args.bare
            else [os.path.join(build, "native", "tevlora")])
    time_to_map = args.time_to_map or os.path.join(build, "bench", "time_to_map")

    startup_memory.UpdateHost = MarkingHost
    runs = []
    load_before = os.getloadavg()[0]
    with tempfile.TemporaryDirectory() as work, DesktopSession() as desk, \
            AdminSite(settings["admin_port"]) as site, startup_memory.GateHost(settings) as gate:
        gate.answer()
        marks_file = os.path.join(work, "marks")
        desk.env["WEFT_STARTUP_MARKS"] = marks_file
        if args.no_session_bus:
            desk.env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent/bus"
        for index in range(args.runs + 1):  # the first start warms the caches and is dropped
            if os.path.exists(marks_file):
                os.remove(marks_file)
            MarkingHost.marks.clear()
            # The host's and the site's times are wall-clock; placed on the monotonic clock of
            # the program's marks through one pair of readings.
            wall, mono = time.time(), time.monotonic()
            seen = len(site.reports)
            mapped, _, _, _, _ = startup_memory.one_run(desk, site, argv, time_to_map, 0.2)
            row, exec_ns = read_marks(marks_file)
            exec_wall = wall - mono + exec_ns / 1e9 if exec_ns else wall
            row.update({f"update host: {k}": (v - exec_wall) * 1000
                        for k, v in MarkingHost.marks.items()})
            row["main window mapped"] = mapped
            load = next(r for r in site.reports[seen:] if r.get("event") == "load")
            row["admin page load event"] = (load["received_at"] - exec_wall) * 1000
            if index:
                runs.append(row)
    steps = sorted({k for r in runs for k in r},
                   key=lambda k: statistics.median(r[k] for r in runs if k in r))
    print(f"medians of {args.runs} starts, ms from exec; load average {load_before:.2f} before, "
          f"{os.getloadavg()[0]:.2f} after")
    for step in steps:
        values = [r[step] for r in runs if step in r]
        print(f"{statistics.median(values):8.1f}  {step}"
              + (f"  (in {len(values)} of {len(runs)})" if len(values) < len(runs) else ""))


if __name__ == "__main__":
    main()
