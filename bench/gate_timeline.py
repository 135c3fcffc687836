"""Where the update gate's time goes in one start, as seen from the loopback update host.

    python3 bench/gate_timeline.py --build build/bench [--runs 7]

Starts the program alternately with the host answering at once and with the connection
refused, and prints the medians, in ms from just before exec: when the host accepted the
connection, finished the TLS hand-shake, had read the request, and had answered and seen the
client close; and when the main window was mapped.
"""

import argparse
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests"))
import startup_memory  # noqa: E402
from harness import settings as build_settings  # noqa: E402
from harness import update_host  # noqa: E402
from harness.desktop import DesktopSession  # noqa: E402


class MarkingHost(update_host.UpdateHost):
    """The harness's update host, noting the wall-clock time of each step of a connection."""

    marks = {}

    def _serve(self, raw):
        self.marks.setdefault("accepted", time.time())
        super()._serve(raw)

    @staticmethod
    def _read_request(connection):
        MarkingHost.marks.setdefault("hand-shake done", time.time())
        request = update_host.UpdateHost._read_request(connection)
        MarkingHost.marks.setdefault("request read", time.time())
        return request

    def _respond(self, connection, answer):
        super()._respond(connection, answer)
        self.marks.setdefault("answered, client closed", time.time())


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build", "bench"))
    parser.add_argument("--runs", type=int, default=7)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    settings = build_settings.load(os.path.join(build, "local_settings.json"))
    program = [os.path.join(build, "native", "tevlora")]
    time_to_map = os.path.join(build, "bench", "time_to_map")

    startup_memory.UpdateHost = MarkingHost
    rows = {"answering": [], "refused": []}
    with DesktopSession() as desk, startup_memory.GateHost(settings) as gate:
        for _ in range(args.runs):
            for mode in rows:
                if mode == "answering":
                    gate.answer()
                else:
                    gate.refuse()
                MarkingHost.marks.clear()
                started = time.time()
                mapped = startup_memory.time_to_window(desk, program, time_to_map)
                row = {k: (v - started) * 1000 for k, v in MarkingHost.marks.items()}
                row["window mapped"] = mapped
                rows[mode].append(row)
    print(f"medians of {args.runs} starts, ms from exec; load average {os.getloadavg()[0]:.2f}")
    for mode, runs in rows.items():
        steps = sorted({k for r in runs for k in r}, key=lambda k: statistics.median(
            r[k] for r in runs if k in r))
        print(f"{mode:10}", ", ".join(
            f"{k} {statistics.median(r[k] for r in runs if k in r):.1f}" for k in steps))


if __name__ == "__main__":
    main()
