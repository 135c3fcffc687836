#!/usr/bin/env python3
"""Loopback manifest fetch: the program's client against the curl command, in one run.

Starts one loopback update host (tests/harness/update_host.py) with the build's test PKI,
runs manifest_bench (the fetch and the 32 KiB decode) against it, and times the same GET with
the curl command: the same two request headers, no user agent, HTTP/1.1, a new connection and
TLS hand-shake each time. curl's own time_total is used, so its process start is not counted.
curl runs half before and half after the benchmark, one process per fetch. A second curl
figure fetches many times from one process (OpenSSL already warm, no TLS session reuse), which
is closer to what the benchmark measures. Prints the medians and the ratios.

    python3 bench/manifest_vs_curl.py [--build build/bench] [--curl-runs 100]

The build must have TEVLORA_BENCH=ON (the "bench" preset).
"""

import argparse
import json
import os
import statistics
import subprocess
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(ROOT, "tests"))
from harness import pki  # noqa: E402
from harness.update_host import Answer, UpdateHost  # noqa: E402

MANIFEST = {"version": "0.2.0", "notes": "修复与改进"}


def time_curl(url, ca, runs):
    times = []
    for _ in range(runs):
        out = subprocess.run(
            ["curl", "--http1.1", "--silent", "--show-error", "--fail", "--output", "/dev/null",
             "--cacert", ca, "--header", "accept: application/json",
             "--header", "cache-control: no-cache", "--header", "User-Agent:",
             "--write-out", "%{time_total}", url],
            check=True, capture_output=True, text=True).stdout
        times.append(float(out) * 1000.0)
    return times


def time_curl_warm(url, ca, runs):
    """One curl process fetching the URL runs + 1 times (the first, cold one is dropped): a new
    connection and full hand-shake each time (the host closes, session reuse is off)."""
    out = subprocess.run(
        ["curl", "--http1.1", "--silent", "--show-error", "--fail", "--no-sessionid",
         "--cacert", ca, "--header", "accept: application/json",
         "--header", "cache-control: no-cache", "--header", "User-Agent:",
         "--write-out", "%{time_total}\\n"]
        + [arg for _ in range(runs + 1) for arg in ("--output", "/dev/null", url)],
        check=True, capture_output=True, text=True).stdout
    return [float(line) * 1000.0 for line in out.split()][1:]


def run_bench(executable, url, ca):
    env = dict(os.environ, TEVLORA_BENCH_URL=url, TEVLORA_BENCH_CA=ca)
    out = subprocess.run(
        [executable, "--benchmark_format=json", "--benchmark_repetitions=5",
         "--benchmark_report_aggregates_only=true"],
        env=env, check=True, capture_output=True, text=True).stdout
    medians = {}
    for entry in json.loads(out)["benchmarks"]:
        if entry.get("aggregate_name") == "median":
            name = entry["run_name"].split("/", 1)[0]  # without "/real_time"
            medians[name] = (entry["real_time"], entry["cpu_time"], entry["time_unit"])
    return medians


def to_ms(value, unit):
    return value * {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[unit]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "bench"))
    parser.add_argument("--curl-runs", type=int, default=100)
    args = parser.parse_args()

    executable = os.path.join(args.build, "bench", "manifest_bench")
    paths = pki.ensure(os.path.join(args.build, "pki"))
    host = UpdateHost(cert=paths["cert"], key=paths["key"]).start()
    host.answer("/latest.json", Answer(body=json.dumps(MANIFEST, ensure_ascii=False).encode()))
    url = f"https://localhost:{host.port}/latest.json"
    try:
        half = max(1, args.curl_runs // 2)
        curl_times = time_curl(url, paths["ca"], half)
        medians = run_bench(executable, url, paths["ca"])
        curl_times += time_curl(url, paths["ca"], half)
        warm_times = time_curl_warm(url, paths["ca"], args.curl_runs)
    finally:
        host.stop()

    fetch_real, _, fetch_unit = medians["BM_FetchLoopback"]
    fetch_ms = to_ms(fetch_real, fetch_unit)
    decode_real, decode_cpu, decode_unit = medians["BM_DecodeManifest32KiB"]
    decode_us = to_ms(decode_real, decode_unit) * 1000.0
    decode_cpu_us = to_ms(decode_cpu, decode_unit) * 1000.0
    curl_ms = statistics.median(curl_times)
    print(f"loopback fetch, program's client: {fetch_ms:.3f} ms (median of 5 repetitions)")
    print(f"loopback fetch, curl command:     {curl_ms:.3f} ms (median of {len(curl_times)} runs,"
          f" time_total)")
    print(f"ratio client / curl:              {fetch_ms / curl_ms:.3f}")
    warm_ms = statistics.median(warm_times)
    print(f"loopback fetch, curl warm:        {warm_ms:.3f} ms (median of {len(warm_times)} fetches"
          f" in one curl process, no session reuse)")
    print(f"ratio client / curl warm:         {fetch_ms / warm_ms:.3f}")
    print(f"decode of a 32 KiB manifest:      {decode_us:.1f} us ({decode_cpu_us:.1f} us CPU)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
