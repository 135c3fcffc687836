"""A desktop service that never answers does not freeze the window. A stand-in file manager
owns org.freedesktop.FileManager1 and takes "show in folder" requests without ever answering;
the download bar's button is pressed through AT-SPI while the main-loop probe asks the program
for its window's box every 50 ms, until just before the three-second bound. The window keeps
answering meanwhile, and once the bound has passed the user is told that the file manager did
not respond.
"""

import os
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness.download_site import LINKS_PAGE, files_in  # noqa: E402
from harness.e2e import EndToEnd, main  # noqa: E402
from harness.file_manager import FileManager  # noqa: E402
from harness.main_loop_probe import MainLoopProbe  # noqa: E402
from harness.waiting import wait_until  # noqa: E402

APPLICATION = "com.ondrik.tevlora"
LONGEST_STALL_MS = 100
TIMED_OUT = "文件管理器在 3 秒内没有响应"


class UnansweredDesktop(EndToEnd):
    x11 = True

    def test_show_in_folder_with_a_hung_file_manager_leaves_the_window_responsive(self):
        desk = self.desktop()
        a11y = self.a11y
        home = self.private_home()
        site = self.download_site(LINKS_PAGE)
        manager = self.enterContext(FileManager(desk, answers=False))
        folder = os.path.join(home.home, "Downloads")
        proc, window = self.start_main_window(desk, home)
        links = site.wait_for_report("links")["links"]
        desk.click_in(window, links["export"])
        wait_until(lambda: "orders.csv" in files_in(folder), 30, what="the export")
        button = a11y.wait_for(lambda n: n.role == "push button"
                               and n.name == "在文件夹中显示", what="show in folder")
        # The probe runs while the file manager keeps the request: the window's own
        # work of showing the message afterwards is not a wait on the desktop.
        with MainLoopProbe(desk, APPLICATION) as probe:
            pressed = time.monotonic()
            button.accessible.do_action(0)
            wait_until(lambda: manager.shown(), 10, what="the file manager's call")
            time.sleep(max(0.0, 2.8 - (time.monotonic() - pressed)))
        message = a11y.wait_for(lambda n: n.role == "label" and TIMED_OUT in n.name,
                                timeout=15, what="the timed-out message")
        told_after = time.monotonic() - pressed
        self.assertEqual(manager.shown(),
                         ["file://" + urllib.parse.quote(folder) + "/orders.csv"])
        self.assertIn(os.path.join(folder, "orders.csv"), message.name)
        print(f"told after {told_after:.2f} s; longest main-loop stall "
              f"{probe.longest_ms} ms over {probe.asked} questions", file=sys.stderr)
        self.assertGreater(probe.asked, 30)
        self.assertGreater(told_after, 2.9)
        self.assertLess(probe.longest_ms, LONGEST_STALL_MS)
        self.assertIsNone(proc.poll(), "the program ended")


if __name__ == "__main__":
    main(hang_report_after=280)
