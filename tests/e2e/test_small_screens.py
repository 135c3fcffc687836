"""The main window on a small screen: at scale factor 2 a 1920 x 1080 screen is 960 x 540
logical pixels, less than the window's usual smallest size (1024 x 640). The smallest size then
is the monitor's work area, no larger, and the window is maximized as always. On the desktop
that TEVLORA_DESKTOP names (on X11 the scale is GDK_SCALE's, on Wayland the compositor's
monitor scale); the size at scale 1 is test_main_window's.
"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness.e2e import ARTIFACTS, EXE, EndToEnd, main  # noqa: E402
from harness.waiting import wait_until  # noqa: E402


class SmallScreens(EndToEnd):
    def test_at_scale_2_the_window_fits_a_1920_by_1080_screen(self):
        desk = self.desktop(scale=2)
        site = self.admin_site()
        proc = self.launch(desk, [EXE])
        window = desk.wait_for_window("Tevlora")
        site.wait_for_report(lambda r: r["event"] == "load" and r["path"] == "/")
        wait_until(lambda: desk.is_maximized(window), what="the window to be maximized")
        # Device pixels on X11, logical pixels on Wayland.
        expected = (960, 540) if desk.is_wayland else (1920, 1080)
        self.assertEqual(desk.min_size(window, proc), expected)
        self.assertLessEqual(desk.window_size(window)[0], expected[0])
        self.assertLessEqual(desk.window_size(window)[1], expected[1])
        time.sleep(1.5)  # let the first frame be painted
        desk.screenshot(desk.artifact(ARTIFACTS, "main_window_scale_2"))
        desk.close(window)
        self.assertEqual(proc.wait(15), 0)


if __name__ == "__main__":
    main()
