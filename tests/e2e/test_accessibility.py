"""Screen readers and the keyboard: an AT-SPI walk of the main window's chrome. Every piece of
it that a screen reader announces or a user operates (bars, buttons, fields, lists, the link
hint) has a role and a name in Chinese; the find bar, the origin bar, the download shelf and its
list and the outage page's button are reached and operated with the keyboard alone; and the
page's own accessibility tree reaches AT-SPI. On the desktop that TEVLORA_DESKTOP names.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness.download_site import LINKS_PAGE  # noqa: E402
from harness.e2e import EXE, EndToEnd, main  # noqa: E402
from harness.waiting import wait_until  # noqa: E402

# Roles of what a screen reader announces as a piece of chrome or a user operates.
ANNOUNCED = {"push button", "toggle button", "entry", "text", "list", "list box", "list item",
             "menu", "menu item", "check box", "combo box", "tool bar", "status bar", "alert",
             "dialog", "popup menu"}

PAGE = """<!doctype html><html lang="zh-CN"><meta charset="utf-8"><title>orders</title>
<h1>订单</h1>
<p><a href="http://localhost:{port}/second">其他网站</a></p>
<script>
window.addEventListener("load", () => fetch("/report", {{method: "POST",
  headers: {{"content-type": "application/json"}},
  body: JSON.stringify({{event: "load", path: location.pathname}})}}));
</script>"""


def chinese(text):
    return any("\u3400" <= c <= "\u9fff" for c in text)


class Accessibility(EndToEnd):
    one_desktop = True

    def chrome(self, frame):
        """The frame's accessible objects outside its pages, as a screen reader walks them; not
        GTK's own title bar (Wayland), whose buttons GTK names in the desktop's language."""
        found, todo = [], [frame]
        while todo:
            node = todo.pop()
            try:
                if node.role == "document web" or self.title_bar(node):
                    continue
                found.append(node)
                todo.extend(node.children())
            except Exception:  # gone while it was read
                continue
        return found

    @staticmethod
    def title_bar(node):
        """GTK's title bar: a panel whose parts hold the window's title."""
        return node.role == "panel" and any(
            grandchild.role == "label" and grandchild.name == "Tevlora"
            for child in node.children() for grandchild in [child, *child.children()])

    def assertAllNamed(self, frame):
        unnamed = []
        for node in self.chrome(frame):
            try:
                if node.role in ANNOUNCED and node.showing and not chinese(node.name):
                    unnamed.append(node)
            except Exception:
                continue
        self.assertEqual(unnamed, [], "chrome without a Chinese name")

    def focused(self, predicate):
        states = self.a11y._atspi.StateType
        return self.a11y.find_all(lambda n: predicate(n) and
                                  n.accessible.get_state_set().contains(states.FOCUSED))

    def tab_to(self, predicate, what, limit=12):
        """Presses Tab until the object `predicate` finds has the keyboard focus."""
        for _ in range(limit):
            self.desk.key("Tab")
            try:
                return wait_until(lambda: self.focused(predicate), 1, 0.1, what=what)[0]
            except TimeoutError:
                continue
        self.fail(f"{what} never got the keyboard focus in {limit} presses of Tab")

    def frame(self):
        return self.a11y.wait_for(lambda n: n.role == "frame" and n.name == "Tevlora",
                                  what="the main window")

    def test_the_page_the_hint_the_origin_bar_and_the_find_bar(self):
        desk, a11y = self.desk, self.a11y
        site = self.admin_site()
        site.pages["/"] = PAGE.format(port=self.port)
        proc = self.launch(desk, [EXE])
        window = desk.wait_for_window("Tevlora")
        site.wait_for_report(lambda r: r.get("event") == "load")
        # The page's own tree: its document, heading and link.
        document = a11y.wait_for(lambda n: n.role == "document web" and n.name == "orders",
                                 what="the page's document")
        a11y.wait_for(lambda n: n.role == "heading" and n.name == "订单", root=document,
                      what="the page's heading")

        # The link's hint, for the keyboard's focus.
        self.tab_to(lambda n: n.role == "link" and n.name == "其他网站", "the page's link")
        a11y.wait_for(lambda n: n.role == "status bar" and n.name == "链接地址" and n.showing,
                      what="the link hint")
        desk.key("Return")
        a11y.wait_for(lambda n: n.role == "tool bar" and n.name == "网站地址栏" and n.showing,
                      what="the origin bar")
        self.assertAllNamed(self.frame())

        # The origin bar's button, reached and pressed with the keyboard.
        self.tab_to(lambda n: n.role == "push button" and n.name == "返回首页",
                    "the origin bar's button")
        seen = len(site.reports)
        desk.key("space")
        site.wait_for_report(lambda r: r.get("event") == "load" and r.get("path") == "/",
                             after=seen)

        # The find bar: opened with the keyboard, its field focused, closed with Escape.
        desk.key("ctrl+f")
        wait_until(lambda: self.focused(lambda n: n.role == "entry" and n.name == "在页面中查找"),
                   10, what="the find bar's field focused")
        bar = a11y.wait_for(lambda n: n.role == "tool bar" and n.name == "页面查找栏",
                            what="the find bar")
        self.assertAllNamed(self.frame())
        desk.key("Escape")
        wait_until(lambda: not bar.showing, 10, what="the find bar to close")
        desk.close(window)
        self.assertEqual(proc.wait(15), 0)

    def test_the_download_shelf_and_its_list(self):
        desk, a11y = self.desk, self.a11y
        home = self.private_home()
        site = self.download_site(LINKS_PAGE)
        proc, window = self.start_main_window(desk, home)
        links = site.wait_for_report("links")["links"]
        desk.click(*a11y.page_point(links["export"], "admin"))
        a11y.wait_for(lambda n: n.name == "orders.csv — 下载完成", what="the download")
        a11y.wait_for(lambda n: n.role == "tool bar" and n.name == "下载栏" and n.showing,
                      what="the download shelf")
        self.assertAllNamed(self.frame())
        # Its list, opened from the keyboard.
        self.tab_to(lambda n: n.role == "toggle button" and n.name == "下载列表",
                    "the download list's button")
        desk.key("space")
        listing = a11y.wait_for(lambda n: n.role == "list" and n.name == "下载列表" and n.showing,
                                what="the download list")
        a11y.wait_for(lambda n: n.name == "orders.csv — 下载完成", root=listing,
                      what="the download in the list")
        desk.key("Escape")
        wait_until(lambda: not listing.showing, 10, what="the list to close")
        desk.close(window)
        self.assertEqual(proc.wait(15), 0)

    def test_a_question(self):
        desk, a11y = self.desk, self.a11y
        home = self.private_home()
        # A download that no click started: the question before it.
        site = self.download_site(
            '<!doctype html><meta charset="utf-8"><title>admin</title><p>导出</p>'
            '<script>setTimeout(() => { location.href = "/dl?n=1"; }, 300)</script>')
        proc, window = self.start_main_window(desk, home)
        question = a11y.wait_for(lambda n: n.role in ("alert", "dialog") and n.name == "下载文件",
                                 what="the question, named for what it asks")
        self.assertAllNamed(question)
        # Answered with the keyboard alone: to its yes, and pressed.
        self.tab_to(lambda n: n.role == "push button" and n.name == "允许下载", "the yes button")
        desk.key("Return")
        a11y.wait_for(lambda n: n.name == "frame1.txt — 下载完成", what="the allowed download")
        self.assertIn("/dl?n=1", [path for path in site.requests])
        desk.close(window)
        self.assertEqual(proc.wait(15), 0)

    def test_the_outage_page(self):
        desk, a11y = self.desk, self.a11y
        proc = self.launch(desk, [EXE])  # no site
        window = desk.wait_for_window("Tevlora")
        document = a11y.wait_for(lambda n: n.role == "document web" and n.name == "无法打开页面",
                                 what="the outage page")
        a11y.wait_for(lambda n: n.role == "heading" and n.name == "无法打开页面", root=document,
                      what="its heading")
        # Its button, reached with the keyboard, and the site up: pressing it loads the page.
        self.tab_to(lambda n: n.role == "link" and n.name == "重试", "the retry button")
        site = self.admin_site()
        desk.key("Return")
        site.wait_for_report(lambda r: r.get("event") == "load", timeout=10)
        desk.close(window)
        self.assertEqual(proc.wait(15), 0)


if __name__ == "__main__":
    main()
