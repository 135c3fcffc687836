"""The window under a dark desktop theme (the GTK setting that prefers a theme's dark variant,
from the desktop's settings.ini): the program's own error page and its chrome are dark too. Each
is read from a screenshot of the screen, where the accessibility tree says it is.
"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness.e2e import ARTIFACTS, EXE, EndToEnd, main  # noqa: E402
from harness.waiting import wait_until  # noqa: E402

import gi  # noqa: E402  (there under the system interpreter, which harness.e2e runs)

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402


def mean_colour(path, box):
    """The mean (red, green, blue), each 0 to 1, of the screenshot `path` within the box
    (x, y, width, height)."""
    image = GdkPixbuf.Pixbuf.new_from_file(path)
    x, y, width, height = box
    x, y = max(0, x), max(0, y)
    width = min(width, image.get_width() - x)
    height = min(height, image.get_height() - y)
    channels, stride = image.get_n_channels(), image.get_rowstride()
    data = image.get_pixels()
    totals = [0, 0, 0]
    for row in range(y, y + height):
        line = data[row * stride + x * channels:row * stride + (x + width) * channels]
        for c in range(3):
            totals[c] += sum(line[c::channels])
    return tuple(total / (255 * width * height) for total in totals)


def mean_grey(path, box):
    """The mean grey (0 black, 1 white) of the screenshot `path` within the box."""
    return sum(mean_colour(path, box)) / 3


class Box:
    """A screen box read elsewhere, in the shape of an accessible object's."""

    def __init__(self, box):
        self._box = box

    def box(self):
        return self._box


class DarkTheme(EndToEnd):
    one_desktop = True

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        folder = os.path.join(cls.desk.env["XDG_CONFIG_HOME"], "gtk-3.0")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "settings.ini"), "w") as settings:
            settings.write("[Settings]\ngtk-application-prefer-dark-theme=true\n")

    def grey_of(self, box, name, painted=lambda path: True):
        """The mean grey of `box()` on the screen, once `painted(screenshot)` says it is."""
        path = self.desk.artifact(ARTIFACTS, name)
        wait_until(lambda: painted(self.desk.screenshot(path)), 20, 0.5,
                   what=f"{name} to be painted")
        grey = mean_grey(path, box())
        print(f"{name}: mean grey {grey:.2f}")
        return grey

    def box_of(self, predicate):
        """The screen box of the object that `predicate` finds now, or None. The outage page
        retries on its own, and each retry makes its objects anew."""
        for node in self.a11y.find_all(predicate):
            try:
                return node.box()
            except Exception:  # gone while it was read
                continue
        return None

    def test_the_outage_page_is_dark(self):
        desk, a11y = self.desk, self.a11y
        proc = self.launch(desk, [EXE])  # no site: the outage page
        window = desk.wait_for_window("Tevlora")

        def document(n):
            return n.role == "document web" and n.name == "无法打开页面"

        def button(n):
            return n.role == "link" and n.name == "重试"
        a11y.wait_for(button, what="the outage page")

        # The page is painted once its blue button is.
        def button_shown(path):
            box = self.box_of(button)
            if not box:
                return False
            red, _, blue = mean_colour(path, box)
            return blue > red + 0.25
        grey = self.grey_of(lambda: self.box_of(document), "outage_page_dark", button_shown)
        self.assertLess(grey, 0.25)
        desk.close(window)
        self.assertEqual(proc.wait(15), 0)

    def test_the_origin_bar_is_dark(self):
        desk, a11y = self.desk, self.a11y
        site = self.admin_site()
        # Another origin of the same server: the bar shows above its page.
        site.pages["/"] = (f"<!doctype html><title>away</title><script>"
                           f"location.replace('http://localhost:{self.port}/second')</script>")
        proc = self.launch(desk, [EXE])
        window = desk.wait_for_window("Tevlora")
        origin = f"http://localhost:{self.port}"
        label = a11y.wait_for(lambda n: n.role == "label" and n.name == origin and n.showing,
                              what="the origin bar")
        button = a11y.wait_for(lambda n: n.role == "push button" and n.name == "返回首页",
                               what="the origin bar's button")
        # The bar's width, the height of its label.
        x, y, _, height = label.box()
        button_x, _, button_width, _ = button.box()
        bar = Box((x, y, button_x + button_width - x, height))
        time.sleep(1)  # let the bar be painted; unpainted, the page's white shows there
        self.assertLess(self.grey_of(bar.box, "origin_bar_dark"), 0.35)
        desk.close(window)
        self.assertEqual(proc.wait(15), 0)


if __name__ == "__main__":
    main()
