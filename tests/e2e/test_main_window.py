"""The real program in a real window: the main window, its end, and the browsing data it keeps.
On the desktop that TEVLORA_DESKTOP names: Xvfb with openbox, or headless mutter on Wayland.
"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness.e2e import ARTIFACTS, EXE, EndToEnd, main  # noqa: E402
from harness.waiting import wait_until  # noqa: E402


class MainWindow(EndToEnd):
    def test_opens_one_maximized_window_on_the_admin_site_and_ends_with_status_0(self):
        desk = self.desktop()
        site = self.admin_site()
        proc = self.launch(desk, [EXE])
        window = desk.wait_for_window("Tevlora")
        site.wait_for_report(lambda r: r["event"] == "load" and r["path"] == "/")
        wait_until(lambda: desk.is_maximized(window), what="the window to be maximized")
        time.sleep(1.5)  # let the first frame be painted
        desk.screenshot(desk.artifact(ARTIFACTS, "main_window"))

        self.assertEqual(desk.titles(), ["Tevlora"])
        if not desk.is_wayland:
            self.assertEqual(sorted(desk.net_wm_state(window)),
                             ["_NET_WM_STATE_MAXIMIZED_HORZ",
                              "_NET_WM_STATE_MAXIMIZED_VERT"])
        self.assertIn("com.ondrik.tevlora", desk.application_ids(window, proc))
        self.assertEqual(desk.min_size(window, proc), (1024, 640))

        desk.restore_size(window)
        wait_until(lambda: desk.window_size(window) == (1280, 800), 10,
                   what="the restored size 1280 x 800")

        desk.close(window)
        self.assertEqual(proc.wait(15), 0)
        self.assertEqual(proc.stderr.read(), "")

    def test_keeps_cookies_and_local_storage_between_runs(self):
        desk = self.desktop()
        site = self.admin_site()
        site.write_value = "morning-shift-42"
        first = self.launch(desk, [EXE])
        window = desk.wait_for_window("Tevlora")
        site.wait_for_report(lambda r: r.get("wrote") == "morning-shift-42")
        desk.close(window)
        self.assertEqual(first.wait(15), 0)

        site.write_value = None
        seen = len(site.reports)
        second = self.launch(desk, [EXE])
        window = desk.wait_for_window("Tevlora")
        report = site.wait_for_report(lambda r: r["event"] == "load", after=seen)
        self.assertIn("session=morning-shift-42", report["cookie"])
        self.assertEqual(report["storage"], "morning-shift-42")
        desk.close(window)
        self.assertEqual(second.wait(15), 0)


if __name__ == "__main__":
    main()
