"""The program's windows carry the compiled-in default icon and the window class that the
desktop entry names."""

import configparser
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
NATIVE = os.path.join(HERE, "..", "..", "native")
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(NATIVE, "tools"))
import icon_containers  # noqa: E402
import png_rgba  # noqa: E402
from harness.e2e import EXE, EndToEnd, main  # noqa: E402
from harness.waiting import wait_until  # noqa: E402


class WindowIcon(EndToEnd):
    x11 = True
    def test_main_window_shows_the_first_icon_image_and_the_desktop_entry_window_class(self):
        with open(os.path.join(NATIVE, "icons", "icon.ico"), "rb") as f:
            expected_icon = png_rgba.decode(icon_containers.read_ico(f.read())[0]["data"])
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(os.path.join(NATIVE, "linux", "com.ondrik.tevlora.desktop"))
        wm_class = entry["Desktop Entry"]["StartupWMClass"]

        desk = self.desktop()
        self.admin_site()
        proc = self.launch(desk, [EXE])
        window = desk.wait_for_window("Tevlora")
        icon = wait_until(lambda: desk.net_wm_icon(window), 10, what="_NET_WM_ICON")
        self.assertEqual(icon[:2], (32, 32))
        self.assertTrue(icon == expected_icon, "the window icon differs from icon.ico")
        # X11 WM_CLASS is (instance, class); desktops match StartupWMClass on either.
        self.assertEqual(desk.wm_class(window)[0], wm_class)
        desk.close(window)
        self.assertEqual(proc.wait(15), 0)


if __name__ == "__main__":
    main()
