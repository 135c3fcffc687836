"""Browsing data of the administration site when the program is killed with SIGKILL.

What the engine (WebKitGTK 2.50) does with a page's data, and so what is tested here. Both kinds
are written by its network process, a process of its own beside the program's process:

- A cookie with an expiry goes into the web context's SQLite cookie store (cookies.sqlite) as
  soon as the network process takes it, in a statement of its own that is committed at once,
  and before the network process handles the page's next request. Once a request that the page
  sent after setting the cookie has reached the site, the cookie survives any kill. (Cookies
  without an expiry are never stored.)
- localStorage writes are kept in an SQLite transaction that the network process commits half
  a second after the first write of a batch, or when it closes the storage: when the origin's
  last page goes away, and when it ends. When the program's process dies, the network process
  notices, writes out cookies, closes the storage and ends, about half a second later; what the
  page had written by then is committed. Only when every engine process dies at once (the whole
  process group killed) is a batch younger than half a second lost: the page cannot learn when
  the commit has happened, so nothing short of waiting that long makes it safe.

So: a page that has finished writing (its load report has reached the site) keeps its cookie and
its localStorage when the program's process is killed at that moment; when the whole process
group is killed, the cookie is kept at once and localStorage once half a second has passed.
A normal exit is covered in test_main_window.py.
"""

import os
import signal
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness.e2e import EXE, EndToEnd, main, running  # noqa: E402
from harness.processes import alive  # noqa: E402
from harness.waiting import wait_until  # noqa: E402

MAIN_TITLE = "Tevlora"
# The engine commits a batch of localStorage writes this long after its first write.
STORAGE_COMMIT_DELAY = 0.5


def child_pids(pid):
    """Processes whose parent is pid (the engine's web and network processes)."""
    children = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            children.append(int(entry))
    return children


class BrowsingDataAfterKill(EndToEnd):
    x11 = True

    def write_then_kill(self, desk, site, value, kill, wait=0.0):
        """Starts the program, lets the site's page store `value`, and kills the program once the
        page's report has arrived (and `wait` seconds more). Returns when every process of the
        run, the engine's included, has ended."""
        site.write_value = value
        with running(desk, [EXE]) as proc:
            desk.wait_for_window(MAIN_TITLE)
            site.wait_for_report(lambda r: r.get("wrote") == value)
            engine = child_pids(proc.pid)
            self.assertTrue(engine, "no engine processes found")
            if wait:
                time.sleep(wait)
            kill(proc.pid)
            self.assertEqual(proc.wait(15), -signal.SIGKILL)
            wait_until(lambda: not any(alive(pid) for pid in engine), 20, 0.05,
                       what="the engine's processes to end")

    def seen_by_next_run(self, desk, site):
        """The cookie and the localStorage value that the site's page sees in a fresh run."""
        site.write_value = None
        seen = len(site.reports)
        with running(desk, [EXE]) as proc:
            window = desk.wait_for_window(MAIN_TITLE)
            report = site.wait_for_report(lambda r: r["event"] == "load", after=seen)
            desk.close(window)
            self.assertEqual(proc.wait(15), 0)
            return report["cookie"], report["storage"]

    def test_killing_the_program_keeps_what_the_page_wrote(self):
        desk = self.desktop()
        site = self.admin_site()
        # Three rounds over the same browsing data: each value replaces the one before.
        for value in ("first-kill-1", "second-kill-2", "third-kill-3"):
            with self.subTest(value):
                self.write_then_kill(desk, site, value,
                                     lambda pid: os.kill(pid, signal.SIGKILL))
                cookie, storage = self.seen_by_next_run(desk, site)
                self.assertIn(f"session={value}", cookie)
                self.assertEqual(storage, value)

    def test_killing_every_engine_process_keeps_what_was_committed(self):
        kill_group = lambda pid: os.killpg(pid, signal.SIGKILL)  # noqa: E731
        desk = self.desktop()
        site = self.admin_site()
        # The cookie is on disk as soon as the page's report has arrived.
        self.write_then_kill(desk, site, "group-kill-at-once", kill_group)
        cookie, _ = self.seen_by_next_run(desk, site)
        self.assertIn("session=group-kill-at-once", cookie)

        # localStorage is, once the engine's commit delay has passed.
        self.write_then_kill(desk, site, "group-kill-later", kill_group,
                             wait=2 * STORAGE_COMMIT_DELAY)
        cookie, storage = self.seen_by_next_run(desk, site)
        self.assertIn("session=group-kill-later", cookie)
        self.assertEqual(storage, "group-kill-later")


if __name__ == "__main__":
    main()
