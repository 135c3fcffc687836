"""Runs the program against a local demo: an HTTPS update host on loopback (with its own test
CA, which local builds trust) serving /latest.json, and a stand-in admin site. Both stop when
the program ends. Without a display it runs on a private Xvfb and saves a screenshot.

Both ports are checked before anything starts: when one is taken, the demo says which in one
line on standard error and exits with status 1."""

import argparse
import errno
import json
import os
import socket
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
    parser.add_argument("--check-ports", action="store_true",
                        help="only check that both ports are free, then exit")
    args = parser.parse_args()

    settings = build_settings.load(os.path.join(args.build, "local_settings.json"))
    ports = [("the admin site", settings["admin_port"]),
             ("the update host", settings["update_port"])]
    refuse([(what, port, error) for what, port in ports if (error := port_problem(port))])
    if args.check_ports:
        return
    exe = os.path.join(args.build, "native", "tevlora")
    paths = pki.ensure(settings["pki_dir"])

    try:
        host = UpdateHost(cert=paths["cert"], key=paths["key"], port=settings["update_port"])
    except OSError as error:  # taken since the check
        refuse([(*ports[1], error)])
    host.start()
    manifest = {"version": args.publish, "notes": args.notes}
    host.answer("/latest.json", Answer(body=json.dumps(manifest, ensure_ascii=False).encode(),
                                       headers=[("content-type", "application/json")]))
    print(f"update host: https://{settings['update_host']}/latest.json publishes {manifest}")
    try:
        try:
            site = AdminSite(settings["admin_port"])
        except OSError as error:  # taken since the check
            refuse([(*ports[0], error)])
        with site:
            print(f"admin site:  {site.url}")
            if os.environ.get("DISPLAY"):
                status = subprocess.run([exe]).returncode
            else:
                status = run_headless(exe)
            print(f"the program ended with status {status}")
    finally:
        host.stop()


def port_problem(port):
    """Why the loopback servers could not listen on `port` (bound the way they bind), or None."""
    try:
        socket.create_server(("127.0.0.1", port)).close()
    except OSError as error:
        return error
    return None


def refuse(problems):
    """Ends the demo with one line naming each port that cannot be used, if there is any."""
    if not problems:
        return
    if all(error.errno == errno.EADDRINUSE for _, _, error in problems):
        names = " and ".join(f"port {port} ({what})" for what, port, _ in problems)
        verb = "is" if len(problems) == 1 else "are"
        reason = f"{names} {verb} already in use by another program; stop that program, or"
    else:
        reason = "; ".join(f"port {port} ({what}) cannot be used: {error.strerror}"
                           for what, port, error in problems) + "; free it, or"
    print(f"demo: {reason} choose other ports: scripts/demo --admin-port N --update-port M",
          file=sys.stderr)
    sys.exit(1)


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
