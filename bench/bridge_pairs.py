#!/usr/bin/env python3
"""The bridge part of bench/suite.py alone: the program's bridge against WebKit's script message
handler, run alternately, with each pair's ratios and the load before and after.

    python3 bench/bridge_pairs.py --build build/bench [--runs 3] [--calls 10000] [--inflight 64]
"""
import argparse
import os
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import suite  # noqa: E402


def figures(report):
    latencies = report["latencies_ms"]
    return {"p50": suite.percentile(latencies, 0.50), "p99": suite.percentile(latencies, 0.99),
            "mean": statistics.fmean(latencies), "loop": report["plain_mean_ms"],
            "rate": report["throughput_calls"] / report["throughput_ms"] * 1000}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build", "bench"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--calls", type=int, default=10000)
    parser.add_argument("--inflight", type=int, default=64)
    args = parser.parse_args()
    before = suite.load_text()
    runs = suite.bridge_runs(os.path.abspath(args.build), args.runs, args.calls, args.inflight,
                             10)
    after = suite.load_text()
    print(f"load average (1/5/15 min): {before} before, {after} after")
    keys = ("p50", "p99", "mean", "loop", "rate")
    ratios = {key: [] for key in keys}
    for i, (ours, theirs) in enumerate(zip(runs["bridge"], runs["message"])):
        a, b = figures(ours), figures(theirs)
        print(f"pair {i + 1}: " + ", ".join(
            f"{key} {a[key]:.3f} / {b[key]:.3f} = {a[key] / b[key]:.2f}" for key in keys))
        for key in keys:
            ratios[key].append(a[key] / b[key])
    print("median ratios (bridge / message handler): " + ", ".join(
        f"{key} {statistics.median(ratios[key]):.2f} ({suite.spread(ratios[key]) or 'one pair'})"
        for key in keys))
    return 0


if __name__ == "__main__":
    sys.exit(main())
