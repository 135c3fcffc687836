"""A desktop service that never answers does not freeze the window. A stand-in file manager
owns org.freedesktop.FileManager1 and takes "show in folder" requests without ever answering;
the download bar's button is pressed through AT-SPI while the main-loop probe asks the program
for its window's box every 50 ms, until just before the three-second bound. The window keeps
answering meanwhile, and once the bound has passed the user is told that the file manager did
not respond.
"""

import faulthandler
import os
import sys
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.dirname(__file__))
from harness import settings as build_settings  # noqa: E402
from harness.accessibility import Accessibility  # noqa: E402
from harness.desktop import DesktopSession, stop, wait_until  # noqa: E402
from harness.file_manager import FileManager  # noqa: E402
from harness.main_loop_probe import MainLoopProbe  # noqa: E402
from test_downloads_and_permissions import (  # noqa: E402
    EXE, LINKS_PAGE, DownloadSite, PrivateHome, files_in)

APPLICATION = "com.ondrik.tevlora"
LONGEST_STALL_MS = 100
TIMED_OUT = "文件管理器在 3 秒内没有响应"


class UnansweredDesktop(unittest.TestCase):
    def test_show_in_folder_with_a_hung_file_manager_leaves_the_window_responsive(self):
        port = build_settings.load()["admin_port"]
        with DesktopSession() as desk, PrivateHome() as home, \
                DownloadSite(port, LINKS_PAGE) as site, \
                FileManager(desk, answers=False) as manager:
            a11y = Accessibility(desk)
            folder = os.path.join(home.home, "Downloads")
            proc = desk.launch([EXE], env=home.env)
            try:
                window = desk.wait_for_window("Tevlora")
                links = site.wait_for_report("links")["links"]
                desk.run(["xdotool", "mousemove", "--window", str(window),
                          str(links["export"]["x"]), str(links["export"]["y"]), "click", "1"])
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
            finally:
                stop(proc)


if __name__ == "__main__":
    faulthandler.dump_traceback_later(280, exit=True)
    unittest.main()
