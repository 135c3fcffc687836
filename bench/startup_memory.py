"""Start-up time and idle memory of the program against a bare GTK + WebKitGTK window on the
same page, measured side by side in one run under Xvfb + openbox.

    python3 bench/startup_memory.py --build build/bench [--runs 7]

Start-up: from just before exec to the first top-level window being mapped (bench/time_to_map),
and to the page's load event as reported to the local admin site. Memory: resident (RSS) and
proportional (PSS) set size summed over the UI process and every process it started (the web
and network processes), a few seconds after the page has loaded.

The program runs its update gate at every start, so a loopback update host on the build's
compiled-in address answers "/latest.json" at once with the running version (the ordinary
course: no upgrade, the main window opens). bench/suite.py uses these pieces for the table.
"""

import argparse
import json
import os
import signal
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests"))
from harness import pki  # noqa: E402
from harness.processes import process_tree  # noqa: E402
from harness import settings as build_settings  # noqa: E402
from harness.admin_site import AdminSite  # noqa: E402
from harness.desktop import DesktopSession  # noqa: E402
from harness.update_host import Answer, UpdateHost  # noqa: E402

RUNNING_VERSION = "0.1.3"


class GateHost:
    """The loopback update host on the build's compiled-in port. While it answers, every
    "/latest.json" gets the running version at once; after refuse() nothing listens, so the
    program's connection is refused at once."""

    def __init__(self, settings):
        self._paths = pki.ensure(settings["pki_dir"])
        self._port = settings["update_port"]
        self._host = None
        self.requests = 0

    def answer(self):
        if self._host is None:
            self._host = UpdateHost(cert=self._paths["cert"], key=self._paths["key"],
                                    port=self._port).start()
            self._host.answer("/latest.json", Answer(
                body=json.dumps({"version": RUNNING_VERSION}).encode()))

    def refuse(self):
        if self._host is not None:
            self.requests += self._manifest_requests()
            self._host.stop()
            self._host = None

    def _manifest_requests(self):
        return sum(1 for r in self._host.requests() if r.target == "/latest.json")

    def manifest_requests(self):
        """Manifest requests received so far."""
        return self.requests + (self._manifest_requests() if self._host else 0)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.refuse()


def memory_kib(root):
    rss = pss = 0
    names = []
    for pid in process_tree(root):
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Rss:"):
                        rss += int(line.split()[1])
                    elif line.startswith("Pss:"):
                        pss += int(line.split()[1])
            with open(f"/proc/{pid}/comm") as f:
                names.append(f.read().strip())
        except OSError:
            pass
    return rss, pss, names


def gone(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


def end_program(pid):
    """Ends the program and waits until its web and network processes have gone too, so that
    none of them still runs while the next start is measured."""
    processes = process_tree(pid)
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and not all(gone(p) for p in processes):
        time.sleep(0.05)
    for p in processes:
        if not gone(p):
            try:
                os.kill(p, signal.SIGKILL)
            except ProcessLookupError:
                pass


def one_run(desk, site, argv, time_to_map, settle):
    """Start to window mapped and to the page's load event (ms), then, `settle` seconds after
    the load, RSS and PSS of all the program's processes (KiB) and their names."""
    seen = len(site.reports)
    started = time.time()
    out = subprocess.run([time_to_map, *argv], env=desk.env, capture_output=True, text=True,
                         timeout=60, check=True)
    map_ms, pid = out.stdout.split()
    pid = int(pid)
    try:
        report = site.wait_for_report(lambda r: r.get("event") == "load", after=seen, timeout=60)
        load_ms = (report["received_at"] - started) * 1000
        time.sleep(settle)
        rss, pss, names = memory_kib(pid)
    finally:
        end_program(pid)
    return float(map_ms), load_ms, rss, pss, names


def time_to_window(desk, argv, time_to_map):
    """Start to window mapped (ms); the program is ended at once."""
    out = subprocess.run([time_to_map, *argv], env=desk.env, capture_output=True, text=True,
                         timeout=60, check=True)
    map_ms, pid = out.stdout.split()
    end_program(int(pid))
    return float(map_ms)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build/bench")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--settle", type=float, default=3.0)
    args = parser.parse_args()

    settings = build_settings.load(os.path.join(args.build, "local_settings.json"))
    program = os.path.join(args.build, "native", "tevlora")
    bare = os.path.join(args.build, "bench", "bare_window")
    time_to_map = os.path.join(args.build, "bench", "time_to_map")

    results = {"tevlora": [], "bare": []}
    with DesktopSession() as desk, AdminSite(settings["admin_port"]) as site, \
            GateHost(settings) as gate:
        gate.answer()
        subjects = {"tevlora": [program], "bare": [bare, settings["admin_url"]]}
        for name, argv in subjects.items():  # one warm-up run each
            one_run(desk, site, argv, time_to_map, 0.5)
        for _ in range(args.runs):
            for name, argv in subjects.items():
                results[name].append(one_run(desk, site, argv, time_to_map, args.settle))

    def median(name, index):
        return statistics.median(run[index] for run in results[name])

    rows = [("start to window mapped (ms)", 0), ("start to page load event (ms)", 1),
            ("idle RSS, all processes (MiB)", 2), ("idle PSS, all processes (MiB)", 3)]
    print(f"{'median of ' + str(args.runs) + ' runs':34} {'tevlora':>10} {'bare':>10} {'ratio':>7}")
    for label, index in rows:
        ours, base = median("tevlora", index), median("bare", index)
        scale = 1024 if index >= 2 else 1
        print(f"{label:34} {ours / scale:10.1f} {base / scale:10.1f} {ours / base:7.3f}")
    print("processes:", ", ".join(results["tevlora"][-1][4]), "|", ", ".join(results["bare"][-1][4]))


if __name__ == "__main__":
    main()
