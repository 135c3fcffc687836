"""Closing the real main window when that would lose work.

A stand-in admin site on loopback serves a form whose page guards it with a beforeunload
handler, and a minute-long download. The window is closed through the window manager, as the
title bar's button, Alt+F4 and `wmctrl -c` do.
"""

import os
import sys

try:
    import gi  # noqa: F401
except ImportError:
    # The AT-SPI bindings (Debian's python3-gi) exist for the system interpreter only.
    os.execv("/usr/bin/python3", ["/usr/bin/python3", *sys.argv])

import time  # noqa: E402
import unittest  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness import settings as build_settings  # noqa: E402
from harness.accessibility import Accessibility  # noqa: E402
from harness.desktop import DesktopSession, stop, wait_until  # noqa: E402
from harness.download_site import DownloadSite, PrivateHome, files_in  # noqa: E402

EXE = os.environ.get("TEVLORA_EXE", "")

# A product form that asks before it is left; it reports what is typed into it.
FORM_PAGE = """<!doctype html><meta charset="utf-8"><title>admin</title>
<textarea id="name" style="font-size:30px;width:600px;height:120px;margin:40px"></textarea>
<a id="slow" href="/file/slow" style="display:block;font-size:30px;margin:40px">slow export</a>
<script>
const report = (data) => fetch("/report", {method: "POST", body: JSON.stringify(data)});
const field = document.getElementById("name");
addEventListener("load", () => {
  const place = (e) => { const r = e.getBoundingClientRect();
                         return {x: Math.round(r.left + 20), y: Math.round(r.top + r.height / 2)}; };
  report({event: "ready", field: place(field), slow: place(document.getElementById("slow"))});
});
field.addEventListener("input", () => report({event: "typed", value: field.value}));
if (location.hash !== "#unguarded")
  addEventListener("beforeunload", (e) => { report({event: "asked"}); e.preventDefault();
                                            e.returnValue = ""; });
</script>"""

LEAVE_TITLE = "离开此页面？"
DOWNLOADS_TITLE = "关闭窗口"
QUESTION_TEXT = {LEAVE_TITLE: "尚未保存的更改", DOWNLOADS_TITLE: "个下载尚未完成"}

DESK = None
A11Y = None


def setUpModule():
    global DESK, A11Y
    DESK = DesktopSession().__enter__()
    A11Y = Accessibility(DESK)


def tearDownModule():
    DESK.__exit__(None, None, None)


class ClosingQuestions(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.port = build_settings.load()["admin_port"]

    def titles(self):
        return [t for _, t in DESK.client_windows()]

    def press(self, name, question=None):
        """Presses a button, within the question window titled `question` if given."""
        root = None
        if question:
            # A message dialog's accessible name is its kind; its message tells it apart.
            def asks(node):
                return node.role in ("alert", "dialog") and A11Y.find_all(
                    lambda n: n.role == "label" and QUESTION_TEXT[question] in n.name, node)
            root = A11Y.wait_for(asks, what=f"the question {question!r}")
        A11Y.wait_for(lambda n: n.role == "push button" and n.name == name, root=root,
                      what=f"the button {name}").accessible.do_action(0)

    def type_into_form(self, window, site, text, after=0):
        field = site.wait_for_report("ready", after=after)["field"]

        def typed():
            values = [r["value"] for r in site.reports[after:] if r.get("event") == "typed"]
            return values and values[-1] == text

        for _ in range(3):
            DESK.run(["xdotool", "windowactivate", "--sync", str(window)], check=False)
            DESK.run(["xdotool", "mousemove", "--window", str(window), str(field["x"]),
                      str(field["y"]), "click", "1"])
            time.sleep(0.3)
            DESK.run(["xdotool", "key", "ctrl+a", "BackSpace"])
            DESK.run(["xdotool", "type", "--delay", "30", text])
            try:
                return wait_until(typed, 10, what="the typed text")
            except TimeoutError:
                continue
        raise TimeoutError(f"the page never got {text!r}")

    def wait_for_question(self, title):
        return wait_until(lambda: [w for w, t in DESK.client_windows() if t == title], 15,
                          what=f"the question {title!r}")[0]

    def launch(self, home):
        proc = DESK.launch([EXE], env=home.env)
        return proc, DESK.wait_for_window("Tevlora")

    def test_the_page_asks_stay_keeps_its_work_and_it_asks_no_more(self):
        with PrivateHome() as home, DownloadSite(self.port, FORM_PAGE) as site:
            proc, window = self.launch(home)
            try:
                self.type_into_form(window, site, "gadget")
                DESK.close(window)
                self.wait_for_question(LEAVE_TITLE)
                self.assertEqual(self.titles(), ["Tevlora", LEAVE_TITLE])
                self.press("留在此页", LEAVE_TITLE)
                wait_until(lambda: LEAVE_TITLE not in self.titles(), 10, what="the answer")
                time.sleep(1)
                self.assertIsNone(proc.poll())
                self.assertEqual(self.titles(), ["Tevlora"])
                # The page is the same page, with what was typed: more goes on after it.
                seen = len(site.reports)
                DESK.run(["xdotool", "type", "--delay", "30", "s"])
                wait_until(lambda: [r for r in site.reports[seen:]
                                    if r.get("event") == "typed" and r["value"] == "gadgets"],
                           10, what="the page's kept state")
                self.assertEqual(site.requests.count("/"), 1)
                # Answered once, the page cannot hold the window: the next close goes through.
                started = time.monotonic()
                DESK.close(window)
                self.assertEqual(proc.wait(15), 0)
                self.assertLess(time.monotonic() - started, 5)
                self.assertEqual(self.titles(), [])
            finally:
                stop(proc)

    def test_leave_closes_and_a_second_close_does_not_stack_a_question(self):
        with PrivateHome() as home, DownloadSite(self.port, FORM_PAGE) as site:
            proc, window = self.launch(home)
            try:
                self.type_into_form(window, site, "draft")
                DESK.close(window)
                self.wait_for_question(LEAVE_TITLE)
                self.press("离开", LEAVE_TITLE)
                self.assertEqual(proc.wait(15), 0)
            finally:
                stop(proc)

            seen = len(site.reports)
            proc, window = self.launch(home)
            try:
                self.type_into_form(window, site, "draft", after=seen)
                DESK.close(window)
                self.wait_for_question(LEAVE_TITLE)
                self.assertEqual(len([r for r in site.reports[seen:]
                                      if r.get("event") == "asked"]), 1)
                # A second request while the question is open: no second question, the
                # window closes.
                DESK.close(window)
                titles = []
                while proc.poll() is None:
                    titles.append(self.titles())
                    self.assertLessEqual(sum(t.count(LEAVE_TITLE) for t in titles[-1:]), 1)
                    time.sleep(0.05)
                self.assertEqual(proc.returncode, 0)
                self.assertEqual(len([r for r in site.reports[seen:]
                                      if r.get("event") == "asked"]), 1)
            finally:
                stop(proc)

    def test_a_running_download_asks_cancel_keeps_it_and_close_leaves_nothing(self):
        pages = {"/": FORM_PAGE.replace('location.hash !== "#unguarded"', "false")}
        with PrivateHome() as home, DownloadSite(self.port, None, pages) as site:
            proc, window = self.launch(home)
            try:
                slow = site.wait_for_report("ready")["slow"]
                DESK.run(["xdotool", "mousemove", "--window", str(window), str(slow["x"]),
                          str(slow["y"]), "click", "1"])
                A11Y.wait_for(lambda n: n.name.startswith("slow.bin — 正在下载"),
                              what="the running download")
                wait_until(lambda: any(n.endswith(".part.wkdownload") or ".part" in n
                                       for n in files_in(home.downloads)), 10,
                           what="the partial file")

                DESK.close(window)
                self.wait_for_question(DOWNLOADS_TITLE)
                A11Y.wait_for(lambda n: n.role == "label" and "有 1 个下载尚未完成" in n.name,
                              what="the count of the downloads")
                self.press("取消", DOWNLOADS_TITLE)
                wait_until(lambda: DOWNLOADS_TITLE not in self.titles(), 10, what="the answer")
                time.sleep(1)
                self.assertIsNone(proc.poll())
                # The download goes on.
                received = site.count("/file/slow")
                self.assertEqual(received, 1)
                sizes = []
                for _ in range(2):
                    sizes.append(sum(os.path.getsize(os.path.join(home.downloads, n))
                                     for n in files_in(home.downloads)))
                    time.sleep(2.5)
                self.assertGreater(sizes[1], sizes[0])
                A11Y.wait_for(lambda n: n.name.startswith("slow.bin — 正在下载"),
                              what="the download, still running")

                DESK.close(window)
                self.wait_for_question(DOWNLOADS_TITLE)
                self.press("关闭并取消下载", DOWNLOADS_TITLE)
                self.assertEqual(proc.wait(15), 0)
                time.sleep(1)
                self.assertEqual(files_in(home.downloads), [])
            finally:
                stop(proc)


if __name__ == "__main__":
    unittest.main(verbosity=2)
