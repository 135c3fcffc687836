"""What linking libcurl costs a GTK + WebKitGTK start: the bare window against the same program
with libcurl (and the libraries it brings) linked in but never called, in alternating pairs.

    python3 bench/library_cost.py --build build/bench [--pairs 25]

Prints the medians of start to window mapped, their paired difference, and the number of
shared objects each loads.
"""

import argparse
import os
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests"))
import startup_memory  # noqa: E402
from harness import settings as build_settings  # noqa: E402
from harness.admin_site import AdminSite  # noqa: E402
from harness.desktop import DesktopSession  # noqa: E402


def shared_objects(path):
    return len(subprocess.run(["ldd", path], check=True, capture_output=True,
                              text=True).stdout.splitlines())


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build", "bench"))
    parser.add_argument("--pairs", type=int, default=25)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    settings = build_settings.load(os.path.join(build, "local_settings.json"))
    time_to_map = os.path.join(build, "bench", "time_to_map")
    subjects = {name: os.path.join(build, "bench", name)
                for name in ("bare_window", "bare_window_libcurl")}

    mapped = {name: [] for name in subjects}
    with DesktopSession() as desk, AdminSite(settings["admin_port"]) as site:
        for pair in range(args.pairs):
            names = list(subjects) if pair % 2 == 0 else list(reversed(subjects))
            for name in names:
                argv = [subjects[name], settings["admin_url"]]
                mapped[name].append(startup_memory.one_run(desk, site, argv, time_to_map, 0.3)[0])
    cost = statistics.median(
        b - a for a, b in zip(mapped["bare_window"], mapped["bare_window_libcurl"]))
    print(f"{args.pairs} pairs; load average {os.getloadavg()[0]:.2f}")
    for name, path in subjects.items():
        print(f"{name:20} start to window mapped {statistics.median(mapped[name]):6.1f} ms, "
              f"{shared_objects(path)} shared objects")
    print(f"paired difference: {cost:+.1f} ms")


if __name__ == "__main__":
    main()
