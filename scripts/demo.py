"""Runs the program against a local demo: an HTTPS update host on loopback (with its own test
CA, which local builds trust) serving /latest.json, and a stand-in admin site. Both stop when
the program ends. Without a display it runs on a private Xvfb and saves a screenshot."""

import argparse
import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests"))
from harness import pki  # noqa: E402
from harness import settings as build_settings  # noqa: E402
from harness.admin_site import AdminSite  # noqa: E402
from harness.desktop import DesktopSession, stop  # noqa: E402
from harness.update_host import Answer, UpdateHost  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build/local")
    parser.add_argument("--publish", default="0.1.3",
                        help="the version the update host publishes (the program is 0.1.3)")
    parser.add_argument("--notes", default=None, help="release notes of the published version")
    args = parser.parse_args()

    settings = build_settings.load(os.path.join(args.build, "local_settings.json"))
    exe = os.path.join(args.build, "native", "tevlora")
    paths = pki.ensure(settings["pki_dir"])

    host = UpdateHost(cert=paths["cert"], key=paths["key"], port=settings["update_port"])
    host.start()
    manifest = {"version": args.publish, "notes": args.notes}
    host.answer("/latest.json", Answer(body=json.dumps(manifest, ensure_ascii=False).encode(),
                                       headers=[("content-type", "application/json")]))
    print(f"update host: https://{settings['update_host']}/latest.json publishes {manifest}")
    try:
        with AdminSite(settings["admin_port"]) as site:
            print(f"admin site:  {site.url}")
            if os.environ.get("DISPLAY"):
                status = subprocess.run([exe]).returncode
            else:
                status = run_headless(exe)
            print(f"the program ended with status {status}")
    finally:
        host.stop()


def run_headless(exe):
    with DesktopSession() as desk:
        proc = desk.launch([exe])
        time.sleep(8)
        shot = os.path.abspath("demo.png")
        desk.screenshot(shot)
        print(f"no display: ran on a private Xvfb; screenshot in {shot}")
        windows = desk.client_windows()
        print("windows:", [title for _, title in windows])
        for window_id, _ in windows:  # closed as a user would: the program ends by itself
            desk.close(window_id)
        try:
            return proc.wait(10)
        except subprocess.TimeoutExpired:
            return stop(proc)


if __name__ == "__main__":
    main()
