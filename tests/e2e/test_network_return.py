"""The network coming back retries a failed load at once. The main window's site is down at
start and the network has no default route, so the error page waits for its next timed retry;
the site comes up, then a default route is added, which the engine's network monitor reports
as the network becoming available. The page loads long before the next timed retry was due.

The test changes the routing of its network namespace, so it never runs in one that has a
default route of its own: there it runs itself again in a new, private network namespace
(`unshare -n`, with loopback up), and is skipped only where none can be made.
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness.admin_site import AdminSite  # noqa: E402
from harness.e2e import EXE, EndToEnd, main  # noqa: E402


def default_route():
    return subprocess.run(["ip", "route", "show", "default"], capture_output=True, text=True,
                          check=True).stdout.strip()


def run_in_a_private_network_namespace():
    """Runs this test again in a network namespace of its own and exits with its status; returns
    only when no namespace can be made."""
    if os.environ.get("TEVLORA_PRIVATE_NETWORK") == "1":
        return
    command = ["unshare", "-n", "--", "sh", "-c", 'ip link set lo up && exec "$@"', "sh",
               sys.executable, *sys.argv]
    probe = subprocess.run(["unshare", "-n", "true"], capture_output=True)
    if probe.returncode != 0:
        return
    env = dict(os.environ, TEVLORA_PRIVATE_NETWORK="1")
    sys.exit(subprocess.run(command, env=env).returncode)


class NetworkReturn(EndToEnd):
    x11 = True

    def test_the_network_coming_back_retries_at_once(self):
        if default_route():
            self.skipTest("no private network namespace could be made, and this one has a "
                          "default route")
        desk = self.desktop()
        a11y = self.a11y
        proc = self.launch(desk, [EXE])
        desk.wait_for_window("Tevlora")
        a11y.wait_for(lambda n: n.role == "heading" and n.name == "无法打开页面",
                      what="the error page")
        failed_at = time.monotonic()
        # Timed retries come 2 s and 6 s after the failure; the next is due 8 s later.
        time.sleep(7.5)
        with AdminSite(self.port) as site:
            time.sleep(0.5)
            self.assertEqual(site.reports, [], "a timed retry came early")
            subprocess.run(["ip", "route", "add", "default", "dev", "lo"], check=True)
            try:
                changed_at = time.monotonic()
                site.wait_for_report(lambda r: r.get("event") == "load", timeout=4)
                loaded_after = time.monotonic() - changed_at
            finally:
                subprocess.run(["ip", "route", "del", "default", "dev", "lo"])
            print(f"loaded {loaded_after:.2f} s after the route was added, "
                  f"{time.monotonic() - failed_at:.1f} s after the first failure",
                  file=sys.stderr)
            # The timed retry was due about 14 s after the failure.
            self.assertLess(time.monotonic() - failed_at, 12.5)
        desk.close(desk.wait_for_window("Tevlora"))
        self.assertEqual(proc.wait(15), 0)


if __name__ == "__main__":
    if default_route():
        run_in_a_private_network_namespace()
    main(hang_report_after=280)
