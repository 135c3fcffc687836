"""What pages stored when the session ends under the program: its display server goes away (the
X server's connection closes; on Wayland the compositor ends) on the desktop that
TEVLORA_DESKTOP names.

The administration site's stand-in serves a page that counts its loads in localStorage and in
IndexedDB. Each round runs the program on a fresh desktop over the same HOME and data folder,
waits for the page's count, then ends the display server. The program ends with it; once the
engine's processes are gone too, the next round's start must find every count kept. Nothing here
reads the desktop's windows: the counts come from the page's reports.
"""

import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness.admin_site import AdminSite  # noqa: E402
from harness.desktops import open_desktop  # noqa: E402
from harness.e2e import EXE, EndToEnd, announced, main, update_host  # noqa: E402
from harness.processes import alive, process_tree  # noqa: E402
from harness.update_host import Answer  # noqa: E402
from harness.waiting import wait_until  # noqa: E402

COUNTER_PAGE = open(os.path.join(os.path.dirname(__file__), "..", "pages", "load_counter.html"),
                    encoding="utf-8").read()
ROUNDS = 2


class SessionEnd(EndToEnd):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.host = cls.enterClassContext(update_host())
        cls.host.answer("/latest.json", Answer(body=json.dumps({"version": "0.1.3"}).encode()))
        cls.site = cls.enterClassContext(AdminSite(cls.port))
        cls.site.pages["/"] = COUNTER_PAGE

    def run_and_count(self, home, load):
        """Starts the program on a fresh desktop and waits for the page's count of `load`.
        Gives (the desktop, the run)."""
        desk = self.enterContext(announced(open_desktop()))
        seen = len(self.site.reports)
        proc = self.launch(desk, [EXE], env=home.env)
        report = self.site.wait_for_report(lambda r: r.get("event") == "counted", after=seen,
                                           what=f"the count of load {load}")
        self.assertEqual((report["storage"], report["indexeddb"]), (load, load), report)
        return desk, proc

    def test_the_display_going_away_keeps_what_pages_stored(self):
        home = self.private_home()
        for load in range(1, ROUNDS + 1):
            with self.subTest(load=load):
                desk, proc = self.run_and_count(home, load)
                engine = [p for p in process_tree(proc.pid) if p != proc.pid]
                desk.end_display()
                status = proc.wait(15)
                print(f"without its display the program ended with status {status}",
                      file=sys.stderr)
                wait_until(lambda: not any(alive(p) for p in engine), 20, 0.05,
                           what="the engine's processes to end")
        self.run_and_count(home, ROUNDS + 1)


if __name__ == "__main__":
    main()
