"""How long a second start takes to hand over to the running instance, against a start.

    python3 bench/handover.py --build build/bench [--runs 11]

Each round, under Xvfb + openbox in a D-Bus session: a start of the program, from just before
exec to its main window mapped (bench/time_to_map), with the loopback update host answering at
once; once the admin page has loaded and a second has passed, a second start, from just before
exec to its exit (it asks the running instance to show its window and ends with status 0); then
the instance is ended. The ratio is the median of the per-round ratios.
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests"))
import startup_memory  # noqa: E402
from harness import settings as build_settings  # noqa: E402
from harness.admin_site import AdminSite  # noqa: E402
from harness.desktop import DesktopSession  # noqa: E402


def quartiles(values):
    q = statistics.quantiles(values, n=4)
    return q[0], q[2]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build", "bench"))
    parser.add_argument("--runs", type=int, default=11)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    settings = build_settings.load(os.path.join(build, "local_settings.json"))
    program = os.path.join(build, "native", "tevlora")
    time_to_map = os.path.join(build, "bench", "time_to_map")

    starts, handovers = [], []
    load_before = os.getloadavg()
    with DesktopSession() as desk, AdminSite(settings["admin_port"]) as site, \
            startup_memory.GateHost(settings) as gate:
        gate.answer()
        for index in range(args.runs + 1):  # the first round warms the caches and is dropped
            seen = len(site.reports)
            out = subprocess.run([time_to_map, program], env=desk.env, capture_output=True,
                                 text=True, timeout=60, check=True)
            map_ms, pid = out.stdout.split()
            try:
                site.wait_for_report(lambda r: r.get("event") == "load", after=seen, timeout=60)
                time.sleep(1.0)
                began = time.perf_counter()
                second = subprocess.run([program], env=desk.env, capture_output=True, text=True,
                                        timeout=60)
                took = (time.perf_counter() - began) * 1000
                if second.returncode != 0:
                    raise RuntimeError(f"the second start ended with {second.returncode}: "
                                       f"{second.stderr}")
            finally:
                startup_memory.end_program(int(pid))
            if index:
                starts.append(float(map_ms))
                handovers.append(took)
    ratios = [h / s for h, s in zip(handovers, starts)]
    load_after = os.getloadavg()
    print(f"{args.runs} rounds; load average {load_before[0]:.2f} {load_before[1]:.2f} "
          f"{load_before[2]:.2f} before, {load_after[0]:.2f} {load_after[1]:.2f} "
          f"{load_after[2]:.2f} after")
    print(f"start to main window mapped (ms): median {statistics.median(starts):.1f}, "
          f"q1–q3 {quartiles(starts)[0]:.1f}–{quartiles(starts)[1]:.1f}")
    print(f"second start's hand-over, exec to exit (ms): median "
          f"{statistics.median(handovers):.1f}, q1–q3 {quartiles(handovers)[0]:.1f}–"
          f"{quartiles(handovers)[1]:.1f}")
    print(f"hand-over / start: median {statistics.median(ratios):.3f}, q1–q3 "
          f"{quartiles(ratios)[0]:.3f}–{quartiles(ratios)[1]:.3f}")


if __name__ == "__main__":
    main()
