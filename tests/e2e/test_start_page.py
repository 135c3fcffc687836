"""The local start page on the private origin weft://localhost/, in the real program's main window.

Runs the real start-up with the product definition whose main window address is the private
origin (tests/programs/start_page.cpp), on the desktop that TEVLORA_DESKTOP names (Xvfb and
openbox, or headless mutter on Wayland). Reads the page through the accessibility tree, checks
the logos' pixels in a screenshot, and drives the form with real key presses and clicks
(xdotool on X11, the compositor's remote-desktop input on Wayland).
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness.e2e import ARTIFACTS, EndToEnd, accessibility, main, program, running  # noqa: E402
from harness.waiting import wait_until  # noqa: E402

PROGRAM = program("tevlora_start_page")

# Colours that each logo's artwork must show on screen: (colour, tolerance per channel).
LOGO_COLOURS = {
    "Vite logo": [((0x41, 0xD1, 0xFF), 60), ((0xBD, 0x34, 0xFE), 60), ((0xFF, 0xA8, 0x00), 40)],
    "Weft logo": [((0xFF, 0xC1, 0x31), 12), ((0x24, 0xC8, 0xDB), 12)],
    "Vue logo": [((0x41, 0xB8, 0x83), 12), ((0x35, 0x49, 0x5E), 12)],
}
GREETING = "Hello, {}! You've been greeted from C++!"


def pixels(png, box):
    """The RGB pixels of a screen box in a screenshot, as a list of (r, g, b)."""
    x, y, width, height = box
    raw = subprocess.run(["convert", png, "-crop", f"{width}x{height}+{x}+{y}", "+repage",
                          "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    return [tuple(raw[i:i + 3]) for i in range(0, len(raw) - 2, 3)]


def count_near(image, colour, tolerance):
    return sum(1 for p in image if all(abs(a - b) <= tolerance for a, b in zip(p, colour)))


class StartPage(EndToEnd):
    one_desktop = True

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.proc = cls.enterClassContext(running(cls.desk, [PROGRAM]))
        cls.window = cls.desk.wait_for_window("Tevlora")
        a11y = accessibility(cls.desk)
        cls.page = a11y.wait_for(
            lambda n: n.role == "document web" and n.name == "Tevlora",
            what="the start page's document")
        a11y.wait_for(lambda n: n.role == "push button" and n.name == "Greet",
                      root=cls.page, what="the page component to be mounted")
        cls.logos = cls.wait_for_logos()

    @classmethod
    def wait_for_logos(cls):
        """Screenshots the desktop until every logo shows its colours: True, or what is missing
        after 40 s. The last screenshot is kept as an artifact."""
        a11y = accessibility(cls.desk)
        images = {name: a11y.wait_for(lambda n, name=name: n.role == "image" and
                                      n.name == name, root=cls.page, what=name)
                  for name in LOGO_COLOURS}
        shot = cls.desk.artifact(ARTIFACTS, "start_page")
        missing = []

        def painted():
            cls.desk.screenshot(shot)
            missing.clear()
            for name, colours in LOGO_COLOURS.items():
                image = pixels(shot, images[name].box())
                for colour, tolerance in colours:
                    if count_near(image, colour, tolerance) < 20:
                        missing.append((name, "#%02X%02X%02X" % colour))
            return not missing

        try:
            return wait_until(painted, 40, interval=1.0, what="the three logos")
        except TimeoutError:
            return missing

    def find(self, role, name=None):
        return self.a11y.wait_for(
            lambda n: n.role == role and (name is None or n.name == name),
            root=self.page, what=f"a {role} named {name!r}")

    def reply_paragraph(self):
        """The paragraph after the form, which the page exposes once it holds a reply."""
        children = self.find("landmark").children()
        roles = [child.role for child in children]
        if "form" not in roles or roles.index("form") + 1 == len(children):
            return None
        return children[roles.index("form") + 1]

    def reply_text(self):
        paragraph = self.reply_paragraph()
        return paragraph.text() if paragraph else ""

    def test_renders_the_heading_logos_and_form(self):
        self.assertEqual(self.find("heading").name, "Welcome to Weft + Vue")
        links = [n.name for n in self.a11y.find_all(lambda n: n.role == "link", self.page)]
        self.assertEqual(links, ["Vite logo", "Weft logo", "Vue logo"])
        self.assertEqual(self.find("entry").name, "Enter a name...")

        self.assertIs(self.logos, True, f"colours missing from the logos: {self.logos}")

    def greet(self, name, submit):
        entry = self.find("entry")
        self.desk.click(*entry.centre())
        self.desk.key("ctrl+a")
        self.desk.key("BackSpace")
        self.desk.type_text(name)
        if submit == "button":
            self.desk.click(*self.find("push button", "Greet").centre())
        else:
            self.desk.key("Return")
        expected = GREETING.format(name)
        wait_until(lambda: self.reply_text() == expected, 15, what=f"the reply {expected!r}")
        return expected

    def test_greet_button_shows_the_greeting_from_the_native_side(self):
        self.greet("Ada", submit="button")
        time.sleep(1)  # let the reply be painted
        self.desk.screenshot(self.desk.artifact(ARTIFACTS, "start_page_greeted"))

    def test_markup_in_the_name_is_shown_literally(self):
        self.greet("<b>Ada</b> & <i>Grace</i>", submit="enter")
        paragraph = self.reply_paragraph()
        self.assertEqual(paragraph.role, "paragraph")
        self.assertEqual(paragraph.children(), [])  # no bold or italic element was made


if __name__ == "__main__":
    main()
