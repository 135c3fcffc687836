"""Close-to-exit time: from the window manager's close request (wmctrl -c) to the end of the
process, for the program's main window and, as the reference, a bare GTK + WebKitGTK window,
each on the same loopback page, under Xvfb + openbox.

    python3 bench/close_to_exit.py --build build/local [--runs 7]

Two pages, neither of which listens for the close request (the administration site cannot):
an idle one, and a busy one whose script keeps the web process's main thread occupied, so that
a window that waited for its page to run a script before closing would wait out its full grace
period. The program's update gate finds no update host (connection refused) and opens the
window at once.
"""

import argparse
import http.server
import os
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests"))
from harness import settings as build_settings  # noqa: E402
from harness.desktop import DesktopSession, stop  # noqa: E402

PAGES = {
    "idle": "<!doctype html><title>idle</title><p>idle page</p>"
            "<script>addEventListener('load', () => fetch('/loaded', {method: 'POST'}))</script>",
    # After its load is reported, the page's main thread stays busy for a minute.
    "busy": "<!doctype html><title>busy</title><p>busy page</p>"
            "<script>addEventListener('load', () => fetch('/loaded', {method: 'POST'})"
            ".then(() => { const end = Date.now() + 60000; while (Date.now() < end) {} }))"
            "</script>",
}


class Site:
    def __init__(self, port):
        self.page = PAGES["idle"]
        self.loaded = threading.Event()
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                body = site.page.encode()
                self.send_response(200)
                self.send_header("content-type", "text/html; charset=utf-8")
                self.send_header("content-length", str(len(body)))
                self.send_header("cache-control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def do_POST(self):
                site.loaded.set()
                self.send_response(204)
                self.end_headers()

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()


def close_to_exit(desk, site, argv, title, env):
    site.loaded.clear()
    proc = desk.launch(argv, env=env)
    try:
        window = desk.wait_for_window(title)
        if not site.loaded.wait(30):
            raise RuntimeError("the page did not load")
        time.sleep(1.0)
        start = time.monotonic()
        subprocess.run(["wmctrl", "-i", "-c", hex(window)], env=desk.env, check=True)
        proc.wait(30)
        return (time.monotonic() - start) * 1000
    finally:
        stop(proc)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build/local")
    parser.add_argument("--runs", type=int, default=7)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    os.environ.setdefault("TEVLORA_SETTINGS", os.path.join(build, "local_settings.json"))
    settings = build_settings.load()
    program = os.path.join(build, "native", "tevlora")
    bare = next(p for p in (os.path.join(build, "bench", "bare_window"),
                            os.path.join(build, "tests", "tevlora_bare_window"))
                if os.path.exists(p))
    site = Site(settings["admin_port"])
    url = f"http://127.0.0.1:{settings['admin_port']}/"
    rows = []
    with DesktopSession() as desk:
        env = {"XDG_DATA_HOME": os.path.join(desk.home, "data"),
               "XDG_CACHE_HOME": os.path.join(desk.home, "cache")}
        for name, page in PAGES.items():
            site.page = page
            ours, reference = [], []
            for _ in range(args.runs):
                ours.append(close_to_exit(desk, site, [program], "Tevlora", env))
                reference.append(close_to_exit(desk, site, [bare, url], "Bare", env))
            rows.append((name, statistics.median(ours), statistics.median(reference),
                         max(ours)))
    print(f"close to exit, median of {args.runs} runs (ms)")
    print("| page | tevlora | bare window | tevlora, slowest |")
    print("| --- | --- | --- | --- |")
    for name, ours, reference, slowest in rows:
        print(f"| {name} | {ours:.0f} | {reference:.0f} | {slowest:.0f} |")


if __name__ == "__main__":
    main()
