"""Closing the real main window when that would lose work.

A stand-in admin site on loopback serves a form whose page guards it with a beforeunload
handler, and a minute-long download. The window is closed through the window manager, as the
title bar's button, Alt+F4 and `wmctrl -c` do.
"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness.download_site import files_in  # noqa: E402
from harness.e2e import EndToEnd, main  # noqa: E402
from harness.waiting import wait_until  # noqa: E402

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


class ClosingQuestions(EndToEnd):
    one_desktop = True
    x11 = True

    def press(self, name, question=None):
        """Presses a button, within the question window titled `question` if given."""
        root = None
        if question:
            # A message dialog's accessible name is its kind; its message tells it apart.
            def asks(node):
                return node.role in ("alert", "dialog") and self.a11y.find_all(
                    lambda n: n.role == "label" and QUESTION_TEXT[question] in n.name, node)
            root = self.a11y.wait_for(asks, what=f"the question {question!r}")
        super().press(name, root=root)

    def type_into_form(self, window, site, text, after=0):
        desk = self.desk
        field = site.wait_for_report("ready", after=after)["field"]

        def typed():
            values = [r["value"] for r in site.reports[after:] if r.get("event") == "typed"]
            return values and values[-1] == text

        for _ in range(3):
            desk.activate(window)
            desk.click_in(window, field)
            time.sleep(0.3)
            desk.run(["xdotool", "key", "ctrl+a", "BackSpace"])
            desk.type_text(text)
            try:
                return wait_until(typed, 10, what="the typed text")
            except TimeoutError:
                continue
        raise TimeoutError(f"the page never got {text!r}")

    def test_the_page_asks_stay_keeps_its_work_and_it_asks_no_more(self):
        desk = self.desk
        home = self.private_home()
        site = self.download_site(FORM_PAGE)
        proc, window = self.start_main_window(self.desk, home)
        self.type_into_form(window, site, "gadget")
        desk.close(window)
        self.wait_for_title(LEAVE_TITLE, timeout=15)
        self.assertEqual(desk.titles(), ["Tevlora", LEAVE_TITLE])
        self.press("留在此页", LEAVE_TITLE)
        self.wait_for_title(LEAVE_TITLE, present=False)
        # The page is the same page, with what was typed: more goes on after it; once the page
        # has that, the window is still there, alone.
        seen = len(site.reports)
        desk.type_text("s")
        wait_until(lambda: [r for r in site.reports[seen:]
                            if r.get("event") == "typed" and r["value"] == "gadgets"],
                   10, what="the page's kept state")
        self.assertIsNone(proc.poll())
        self.assertEqual(desk.titles(), ["Tevlora"])
        self.assertEqual(site.requests.count("/"), 1)
        # Answered once, the page cannot hold the window: the next close goes through.
        started = time.monotonic()
        desk.close(window)
        self.assertEqual(proc.wait(15), 0)
        self.assertLess(time.monotonic() - started, 5)
        self.assertEqual(desk.titles(), [])

    def test_leave_closes_and_a_second_close_does_not_stack_a_question(self):
        desk = self.desk
        home = self.private_home()
        site = self.download_site(FORM_PAGE)
        proc, window = self.start_main_window(self.desk, home)
        self.type_into_form(window, site, "draft")
        desk.close(window)
        self.wait_for_title(LEAVE_TITLE, timeout=15)
        self.press("离开", LEAVE_TITLE)
        self.assertEqual(proc.wait(15), 0)

        seen = len(site.reports)
        proc, window = self.start_main_window(self.desk, home)
        self.type_into_form(window, site, "draft", after=seen)
        desk.close(window)
        self.wait_for_title(LEAVE_TITLE, timeout=15)
        self.assertEqual(len([r for r in site.reports[seen:]
                              if r.get("event") == "asked"]), 1)
        # A second request while the question is open: no second question, the
        # window closes.
        desk.close(window)

        def ended_with_one_question_at_most():
            self.assertLessEqual(desk.titles().count(LEAVE_TITLE), 1)
            return proc.poll() is not None
        wait_until(ended_with_one_question_at_most, 15, 0.05, what="the program's end")
        self.assertEqual(proc.returncode, 0)
        self.assertEqual(len([r for r in site.reports[seen:]
                              if r.get("event") == "asked"]), 1)

    def test_a_running_download_asks_cancel_keeps_it_and_close_leaves_nothing(self):
        desk, a11y = self.desk, self.a11y
        pages = {"/": FORM_PAGE.replace('location.hash !== "#unguarded"', "false")}
        home = self.private_home()
        site = self.download_site(None, pages)
        proc, window = self.start_main_window(self.desk, home)
        desk.click_in(window, site.wait_for_report("ready")["slow"])
        a11y.wait_for(lambda n: n.name.startswith("slow.bin — 正在下载"),
                      what="the running download")
        wait_until(lambda: any(n.endswith(".part.wkdownload") or ".part" in n
                               for n in files_in(home.downloads)), 10,
                   what="the partial file")

        desk.close(window)
        self.wait_for_title(DOWNLOADS_TITLE, timeout=15)
        a11y.wait_for(lambda n: n.role == "label" and "有 1 个下载尚未完成" in n.name,
                      what="the count of the downloads")
        self.press("取消", DOWNLOADS_TITLE)
        self.wait_for_title(DOWNLOADS_TITLE, present=False)
        # The download goes on: its file grows after the answer, and the window is still there.
        received = site.count("/file/slow")
        self.assertEqual(received, 1)

        def written():
            return sum(os.path.getsize(os.path.join(home.downloads, n))
                       for n in files_in(home.downloads))
        answered = written()
        wait_until(lambda: written() > answered, 10, what="the download to go on")
        a11y.wait_for(lambda n: n.name.startswith("slow.bin — 正在下载"),
                      what="the download, still running")
        self.assertIsNone(proc.poll())

        desk.close(window)
        self.wait_for_title(DOWNLOADS_TITLE, timeout=15)
        self.press("关闭并取消下载", DOWNLOADS_TITLE)
        self.assertEqual(proc.wait(15), 0)
        time.sleep(1)
        self.assertEqual(files_in(home.downloads), [])


if __name__ == "__main__":
    main()
