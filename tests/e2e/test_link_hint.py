"""Where a link leads: the hint at the bottom of the main window with the address of the link
under the pointer or with the keyboard focus, read from the accessibility tree while real
pointer and keyboard input moves over the page. On the desktop that TEVLORA_DESKTOP names.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness.e2e import ARTIFACTS, EXE, EndToEnd, main  # noqa: E402
from harness.processes import own_error_lines  # noqa: E402
from harness.waiting import wait_until  # noqa: E402

LONG = ("https://pay.example.com/confirm/payment/for/order/20241218/" + "segment/" * 40 +
        "last?token=abcdefghijklmnopqrstuvwxyz&end=1")

PAGE = """<!doctype html><title>links</title>
<style>
body{margin:0;height:100vh;font:20px sans-serif}
#pay{position:absolute;left:40%;top:30%}
#corner{position:fixed;left:2px;bottom:2px}
#empty{position:absolute;left:40%;top:60%}
</style>
<a id="pay" href="__LONG__">Confirm payment</a>
<p id="empty">nothing here</p>
<a id="corner" href="/corner">corner</a>
<script>
window.addEventListener("load", () => {
  const centre = (id) => {
    const box = document.getElementById(id).getBoundingClientRect();
    return {x: Math.round(box.x + box.width / 2), y: Math.round(box.y + box.height / 2)};
  };
  fetch("/report", {method: "POST", headers: {"content-type": "application/json"},
    body: JSON.stringify({event: "load", path: location.pathname, pay: centre("pay"),
                          corner: centre("corner"), empty: centre("empty")})});
});
</script>""".replace("__LONG__", LONG.replace("&", "&amp;"))


class LinkHint(EndToEnd):
    one_desktop = True

    def hint(self, predicate, what):
        return self.a11y.wait_for(
            lambda n: n.role == "label" and n.showing and predicate(n.name), what=what)

    def hint_hidden(self, document):
        # No label of the window says where a link leads any more.
        wait_until(lambda: not self.a11y.find_all(
            lambda n: n.role == "label" and n.showing and "://" in n.name), 10,
            what="the link hint to hide")

    def test_the_hint_shows_where_a_link_leads_and_keeps_out_of_the_way(self):
        desk, a11y = self.desk, self.a11y
        site = self.admin_site()
        site.pages["/"] = PAGE
        proc = self.launch(desk, [EXE])
        window = desk.wait_for_window("Tevlora")
        report = site.wait_for_report(lambda r: r.get("event") == "load" and "pay" in r)
        document = a11y.wait_for(lambda n: n.role == "document web" and n.name == "links",
                                 what="the page")
        page_x, page_y, page_width, page_height = document.box()

        # The pointer on the link: its address, its middle left out, at the bottom left.
        desk.pointer_move(*a11y.page_point(report["pay"], "links"))
        hint = self.hint(lambda name: name.startswith("https://pay.example.com/"),
                         "the hint of the long link")
        self.assertIn("…", hint.name)
        self.assertTrue(hint.name.endswith("&end=1"), hint.name)
        self.assertLess(len(hint.name), len(LONG))
        # The label, inside the hint's padding, at the page's bottom left corner.
        x, y, width, height = hint.box()
        self.assertLessEqual(x - page_x, 10)
        self.assertLessEqual(page_y + page_height - (y + height), 10)
        self.assertLess(width, page_width * 0.6)
        desk.screenshot(desk.artifact(ARTIFACTS, "link_hint"))

        # Off the link, it hides.
        desk.pointer_move(*a11y.page_point(report["empty"], "links"))
        self.hint_hidden(document)

        # The pointer on a link where the hint would stand: the hint goes to the right.
        desk.pointer_move(*a11y.page_point(report["corner"], "links"))
        corner = f"http://127.0.0.1:{self.port}/corner"
        hint = self.hint(lambda name: name == corner, "the hint of the corner link")
        wait_until(lambda: 0 <= page_x + page_width - sum(hint.box()[::2]) <= 10, 10,
                   what="the hint at the right", seen=hint.box)
        self.assertLessEqual(page_y + page_height - sum(hint.box()[1::2]), 10)

        # The keyboard's focus on a link shows it too, and leaving the link hides it.
        desk.pointer_move(*a11y.page_point(report["empty"], "links"))
        self.hint_hidden(document)
        desk.key("Tab")
        hint = self.hint(lambda name: name.startswith("https://pay.example.com/"),
                         "the hint of the focused link")
        desk.key("Tab")
        self.hint(lambda name: name == corner, "the hint of the next focused link")
        desk.click(*a11y.page_point(report["empty"], "links"))
        self.hint_hidden(document)

        desk.close(window)
        self.assertEqual(proc.wait(15), 0)
        self.assertEqual(own_error_lines(proc.stderr.read()), [])


if __name__ == "__main__":
    main()
