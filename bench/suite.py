"""The benchmark table: the program against its baselines, every comparison measured in this run.

    python3 bench/suite.py --build build/bench [--runs 11] [--gate-pairs 31] [--bridge-runs 3]

(bench/run builds the bench preset first and then runs this.) Every figure is the median of
several runs; see bench/README.md for what each row measures and for the latest table.
"""

import argparse
import json
import os
import platform
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests"))
import autofill_latency  # noqa: E402
import startup_memory  # noqa: E402
from harness import settings as build_settings  # noqa: E402
from harness.admin_site import AdminSite  # noqa: E402
from harness.desktop import DesktopSession, stop  # noqa: E402

MIB = 1024.0


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def machine():
    cpu = "unknown CPU"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo") as f:
        memory_kib = int(f.readline().split()[1])
    system = platform.platform()
    try:
        with open("/etc/os-release") as f:
            fields = dict(line.rstrip().split("=", 1) for line in f if "=" in line)
        system = fields.get("PRETTY_NAME", system).strip('"') + ", Linux " + platform.release()
    except OSError:
        pass
    return f"{os.cpu_count()} CPUs ({cpu}), {memory_kib / MIB / MIB:.1f} GiB, {system}"


def load_text():
    one, five, fifteen = os.getloadavg()
    return f"{one:.2f} / {five:.2f} / {fifteen:.2f}"


QUIET_LOAD = 1.0


def load_warning():
    """A warning when the machine is not quiet at the start: a loaded machine stretches the
    engine's own start and hides the program's fixed costs, so its ratios flatter."""
    one = os.getloadavg()[0]
    if one <= QUIET_LOAD:
        return None
    return (f"WARNING: the 1-minute load average is {one:.2f} at the start (above "
            f"{QUIET_LOAD:.0f}); this table is not from a quiet machine")


def spread(ratios):
    """The middle half of per-round ratios, as "q1–q3"."""
    if len(ratios) < 2:
        return ""
    q1, _, q3 = statistics.quantiles(ratios, n=4, method="inclusive")
    return f"{q1:.3f}–{q3:.3f}"


# -- start-up, memory and the update gate ----------------------------------------------------

def startup_runs(build, settings, runs, settle, gate_pairs):
    """Rounds of the program (update host answering) and the bare window on the same page:
    start to window mapped, to the page's load event, and memory once the page has loaded.
    Then pairs of starts of the program with the host answering and with the connection
    refused, to window mapped. Which of a round or pair goes first alternates."""
    program = [os.path.join(build, "native", "tevlora")]
    bare = [os.path.join(build, "bench", "bare_window"), settings["admin_url"]]
    time_to_map = os.path.join(build, "bench", "time_to_map")
    results = {"tevlora": [], "bare": [], "answering": [], "refused": []}
    with DesktopSession() as desk, AdminSite(settings["admin_port"]) as site, \
            startup_memory.GateHost(settings) as gate:
        gate.answer()
        startup_memory.one_run(desk, site, program, time_to_map, 0.5)  # warm-up
        startup_memory.one_run(desk, site, bare, time_to_map, 0.5)
        for round_ in range(runs):
            subjects = [("tevlora", program), ("bare", bare)]
            for name, argv in subjects if round_ % 2 == 0 else reversed(subjects):
                results[name].append(
                    startup_memory.one_run(desk, site, argv, time_to_map, settle))
        answered_before = gate.manifest_requests()
        for pair in range(gate_pairs):
            for mode in ("answering", "refused") if pair % 2 == 0 else ("refused", "answering"):
                if mode == "answering":
                    gate.answer()
                else:
                    gate.refuse()
                # Each start runs until its page has loaded, as in the rounds above: starts
                # ended at once, with their page load cut off, map about 100 ms later.
                results[mode].append(
                    startup_memory.one_run(desk, site, program, time_to_map, 0.3)[0])
        results["gate_requests"] = gate.manifest_requests() - answered_before
    return results


# -- the command bridge and the private origin, from a local page ----------------------------

def page_runs(desk, site, argv, page, calls, inflight, rounds):
    """Starts argv + [page address with its parameters] and returns the page's report."""
    seen = len(site.reports)
    address = (f"{page}report=http://127.0.0.1:{site.port}/report"
               f"&calls={calls}&inflight={inflight}&rounds={rounds}")
    proc = desk.launch([*argv, address])
    try:
        report = site.wait_for_report(lambda r: r.get("event") == "bench", after=seen,
                                      timeout=600)
    finally:
        stop(proc)
    if "error" in report:
        raise RuntimeError(f"the benchmark page failed in {argv[0]}: {report['error']}")
    if len(report["latencies_ms"]) != calls:
        raise RuntimeError("the benchmark page reported the wrong number of calls")
    return report


def bridge_runs(build, runs, calls, inflight, rounds):
    """The program's bridge (bridge_bench) and, as the engine's floor, a script message handler
    in a bare window (message_roundtrip), alternately, timed by the same page."""
    bridge = [os.path.join(build, "bench", "bridge_bench")]
    message = [os.path.join(build, "bench", "message_roundtrip"), os.path.join(HERE, "pages")]
    reports = {"bridge": [], "message": []}
    with DesktopSession() as desk, AdminSite(0) as site:
        for _ in range(runs):
            reports["bridge"].append(page_runs(desk, site, bridge, "weft://localhost/bridge.html#",
                                               calls, inflight, rounds))
            reports["message"].append(page_runs(
                desk, site, message, "bench://pages/bridge.html#transport=message&", calls,
                inflight, rounds))
    return reports


def asset_serving(build):
    out = subprocess.run([os.path.join(build, "bench", "asset_serving")], check=True,
                         capture_output=True, text=True).stdout
    return json.loads(out)


# -- the manifest fetch against curl ---------------------------------------------------------

def manifest_vs_curl(build):
    """The figures that bench/manifest_vs_curl.py prints (label: ms), or None where the
    manifest benchmark is not built."""
    script = os.path.join(HERE, "manifest_vs_curl.py")
    executable = os.path.join(build, "bench", "manifest_bench")
    if not (os.path.exists(script) and os.path.exists(executable)):
        return None
    out = subprocess.run([sys.executable, script, "--build", build], check=True,
                         capture_output=True, text=True).stdout
    figures = {}
    for line in out.splitlines():
        label, _, value = line.partition(":")
        figures[label.strip()] = float(value.split()[0])
    return figures


def stripped_size(path):
    with tempfile.TemporaryDirectory() as work:
        copy = os.path.join(work, "stripped")
        subprocess.run(["strip", "-o", copy, path], check=True)
        return os.path.getsize(copy)


# -- the table --------------------------------------------------------------------------------

class Table:
    def __init__(self):
        self.rows = []

    def add(self, figure, ours, base="", ratio="", target="", met=None, spread=""):
        verdict = "" if met is None else ("yes" if met else "NO")
        self.rows.append((figure, ours, base, ratio, spread, target, verdict))

    def print(self):
        header = ("figure", "tevlora", "baseline", "ratio", "spread (q1–q3)", "target", "met")
        widths = [max(len(str(row[i])) for row in [header, *self.rows]) for i in range(7)]
        line = lambda row: "| " + " | ".join(str(c).ljust(w) for c, w in zip(row, widths)) + " |"
        print(line(header))
        print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
        for row in self.rows:
            print(line(row))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build", "bench"))
    parser.add_argument("--runs", type=int, default=11, help="start-up rounds")
    parser.add_argument("--gate-pairs", type=int, default=31)
    parser.add_argument("--settle", type=float, default=3.0, help="seconds from load to memory")
    parser.add_argument("--bridge-runs", type=int, default=3)
    parser.add_argument("--calls", type=int, default=10000)
    parser.add_argument("--inflight", type=int, default=64)
    parser.add_argument("--origin-rounds", type=int, default=100)
    parser.add_argument("--autofill-rounds", type=int, default=41)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    settings = build_settings.load(os.path.join(build, "local_settings.json"))

    load_before = load_text()
    warning = load_warning()
    if warning:
        print(warning, file=sys.stderr, flush=True)
    started = time.monotonic()
    assets = asset_serving(build)
    executable = stripped_size(os.path.join(build, "native", "tevlora"))
    manifest = manifest_vs_curl(build)
    bridge = bridge_runs(build, args.bridge_runs, args.calls, args.inflight, args.origin_rounds)
    startup = startup_runs(build, settings, args.runs, args.settle, args.gate_pairs)
    autofill, autofill_missed = autofill_latency.measure(build, args.autofill_rounds)
    load_after = load_text()

    table = Table()
    med = lambda name, i: statistics.median(run[i] for run in startup[name])
    # Ratios are medians of the per-round ratios: the two runs of a round are seconds apart,
    # so a change in the machine's load between rounds affects both alike.
    per_round = lambda i: [ours[i] / base[i]
                           for ours, base in zip(startup["tevlora"], startup["bare"])]
    paired = lambda i: statistics.median(per_round(i))
    for label, index, target in (("start to main window mapped (ms)", 0, 1.05),
                                 ("start to admin page load event (ms)", 1, 1.00)):
        ratio = paired(index)
        table.add(label, f"{med('tevlora', index):.0f}", f"{med('bare', index):.0f} bare",
                  f"{ratio:.3f}", f"≤ {target:.2f}", ratio <= target, spread(per_round(index)))
    ratio = paired(2)
    table.add("idle RSS, UI + web + network processes (MiB)", f"{med('tevlora', 2) / MIB:.1f}",
              f"{med('bare', 2) / MIB:.1f} bare", f"{ratio:.3f}", "≤ 1.05", ratio <= 1.05,
              spread(per_round(2)))
    ratio = paired(3)
    table.add("idle PSS, same processes (MiB)", f"{med('tevlora', 3) / MIB:.1f}",
              f"{med('bare', 3) / MIB:.1f} bare", f"{ratio:.3f}", "≤ 1.03", ratio <= 1.03,
              spread(per_round(3)))

    label = f"update gate: start to window, host answers vs refused, {args.gate_pairs} pairs (ms)"
    if startup["gate_requests"] >= args.gate_pairs:
        answered = statistics.median(startup["answering"])
        refused = statistics.median(startup["refused"])
        costs = [a - r for a, r in zip(startup["answering"], startup["refused"])]
        cost = statistics.median(costs)
        middle = ""
        if len(costs) > 1:
            q1, _, q3 = statistics.quantiles(costs, n=4, method="inclusive")
            middle = f"{q1:+.1f}–{q3:+.1f} ms"
        table.add(label, f"{answered:.0f}", f"{refused:.0f} refused", f"{cost:+.1f} ms",
                  "< 30 ms", cost < 30, middle)
    else:
        table.add(label, "not measured: the program made no manifest request", "", "", "< 30 ms")

    def page_figures(reports):
        return {
            "p50": statistics.median(percentile(r["latencies_ms"], 0.50) for r in reports),
            "p99": statistics.median(percentile(r["latencies_ms"], 0.99) for r in reports),
            "mean": statistics.median(statistics.fmean(r["latencies_ms"]) for r in reports),
            "loop": statistics.median(r["plain_mean_ms"] for r in reports),
            "rate": statistics.median(r["throughput_calls"] / r["throughput_ms"] * 1000
                                      for r in reports),
        }

    ours, floor = page_figures(bridge["bridge"]), page_figures(bridge["message"])
    # The bridge and the message handler run alternately; each pair of runs gives one ratio.
    pairs = list(zip(bridge["bridge"], bridge["message"]))
    run_ratios = {key: [page_figures([b])[key] / page_figures([m])[key] for b, m in pairs]
                  for key in ("p50", "p99", "mean", "loop", "rate")}
    ratio_of = lambda key: statistics.median(run_ratios[key])
    calls = f"{args.calls:,}"
    table.add(f"bridge: greet p50, {calls} calls one at a time (ms)", f"{ours['p50']:.3f}",
              f"{floor['p50']:.3f} msg handler", f"{ratio_of('p50'):.2f}", "≤ 1.5",
              ratio_of("p50") <= 1.5, spread(run_ratios["p50"]))
    table.add(f"bridge: greet p99, {calls} calls one at a time (ms)", f"{ours['p99']:.3f}",
              f"{floor['p99']:.3f} msg handler", f"{ratio_of('p99'):.2f}",
              spread=spread(run_ratios["p99"]))
    table.add("bridge: greet mean, one at a time (ms)", f"{ours['mean']:.3f}",
              f"{floor['mean']:.3f} msg handler", f"{ratio_of('mean'):.2f}",
              spread=spread(run_ratios["mean"]))
    table.add("bridge: greet mean, back to back (ms)", f"{ours['loop']:.3f}",
              f"{floor['loop']:.3f} msg handler", f"{ratio_of('loop'):.2f}",
              spread=spread(run_ratios["loop"]))
    table.add(f"bridge: greet calls/s, {args.inflight} in flight", f"{ours['rate']:,.0f}",
              f"{floor['rate']:,.0f} msg handler", f"{ratio_of('rate'):.2f}", "≥ 0.5",
              ratio_of("rate") >= 0.5, spread(run_ratios["rate"]))

    label = f"autofill: key press to list shown, {len(autofill)} presses (ms)"
    if autofill and not autofill_missed:
        shown = statistics.median(autofill)
        table.add(label, f"{shown:.1f}", f"p90 {percentile(autofill, 0.9):.1f}", "", "≤ 16",
                  shown <= 16)
    else:
        table.add(label, f"not measured: {autofill_missed} presses showed no list", "", "",
                  "≤ 16")

    files = assets["files"]
    table.add("private origin, native: serve /index.html (µs)",
              f"{files['/index.html']['serve_us']:.1f}",
              f"{files['/index.html']['cached_us']:.2f} if cached")
    table.add("private origin, native: serve all five (µs)", f"{assets['all_serve_us']:.1f}",
              f"{assets['all_cached_us']:.2f} if cached")
    page_index = statistics.median(statistics.median(r["origin"]["index"])
                                   for r in bridge["bridge"])
    page_all = statistics.median(statistics.median(r["origin"]["allFive"])
                                 for r in bridge["bridge"])
    table.add("private origin, page fetch: /index.html (ms)", f"{page_index:.3f}")
    table.add("private origin, page fetch: all five at once (ms)", f"{page_all:.3f}")

    if manifest is None:
        table.add("manifest fetch vs curl, loopback (ms)", "not measured: no manifest_bench",
                  "", "", "≤ 0.50")
    else:
        ours = manifest["loopback fetch, program's client"]
        curl = manifest["loopback fetch, curl command"]
        table.add("manifest fetch vs curl command, loopback (ms)", f"{ours:.2f}",
                  f"{curl:.2f} curl", f"{ours / curl:.3f}", "≤ 0.50", ours / curl <= 0.50)
        warm = manifest.get("loopback fetch, curl warm")
        if warm is not None:
            table.add("manifest fetch vs curl, many fetches in one process (ms)", f"{ours:.2f}",
                      f"{warm:.2f} curl warm", f"{ours / warm:.3f}")
        decode = manifest.get("decode of a 32 KiB manifest")
        if decode is not None:
            table.add("manifest decode, 32 KiB (µs)", f"{decode:.1f}")

    table.add("stripped release executable (bytes)", f"{executable:,}")
    table.add("assets as stored / decoded (bytes)", f"{assets['stored_bytes']:,}",
              f"{assets['decoded_bytes']:,} decoded")

    if warning:
        print(warning)
    print(f"machine: {machine()}")
    print(f"load average (1/5/15 min): {load_before} before, {load_after} after; "
          f"{time.monotonic() - started:.0f} s")
    print(f"medians of {args.runs} start-up rounds, {args.gate_pairs} gate pairs, "
          f"{args.bridge_runs} bridge runs of "
          f"{args.calls:,} calls, {args.origin_rounds} page fetch rounds, "
          f"{assets['repetitions']} native serves")
    table.print()
    print("processes:", ", ".join(startup["tevlora"][-1][4]), "|",
          ", ".join(startup["bare"][-1][4]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
