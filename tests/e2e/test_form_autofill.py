"""Form autofill in the main window, end to end: the real program on the stand-in
administration site, typed into with xdotool, its list read through AT-SPI and its store read
with SQLite.

- What the user submits (a Chinese customer name, an e-mail address) is in the store at once
  and survives a SIGKILL of the program; after a restart, typing the name's first character
  shows it under the field, and Down then Enter puts it in, which the page's input event sees.
- A password field, a field with autocomplete="off" and a cc-number field are never written to
  the store, and fields of that kind named like a remembered one are offered nothing.
- A frame of another origin inside the page is not offered the page's entries; what it
  submits is kept under its own origin and offered there in the next run, in a list under the
  frame's field as the page's list is under the page's field, and again after a reload; so is
  a frame of a third origin inside that frame.
- A page that focuses the field, sets its text and sends it keys by script shows no list and
  gets nothing filled.
- A local page on the private origin (weft://localhost) is treated as the site is: what it
  submits is kept under that origin and, after a restart, offered under the field and filled.
"""

import os
import signal
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness.e2e import ARTIFACTS, EXE, EndToEnd, main, program  # noqa: E402
from harness.form_store import stored_entries  # noqa: E402
from harness.keyboard import prepare_keyboard  # noqa: E402
from harness.waiting import wait_until  # noqa: E402

# The real start-up with the bridge probe pages on the private origin (tests/pages/bridge).
LOCAL_PROGRAM = program("tevlora_bridge_pages")
LIST_NAME = "以前输入的内容"
NAME = "张伟"
EMAIL = "zw@shop.example"

REPORTER = """
<script>
function report(body) {
  fetch("/report", {method: "POST", headers: {"content-type": "application/json"},
                    body: JSON.stringify(body)});
}
for (const field of document.querySelectorAll("input")) {
  field.addEventListener("focus", () => report({event: "focus", id: field.id}));
  field.addEventListener("input", (event) => report({event: "input", id: field.id,
                                                     value: field.value,
                                                     trusted: event.isTrusted}));
  field.addEventListener("keydown", (event) => report({event: "key", id: field.id,
                                                       key: event.key}));
}
window.addEventListener("load", () => report({event: "load"}));
</script>
"""

FORM_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>orders</title></head>
<body>
<form id="order" method="post" action="/saved">
  <input id="customer" name="customer" autofocus>
  <input id="email" type="email" name="email">
  <input id="pw" type="password" name="pw">
  <input id="nick" name="nick" autocomplete="off">
  <input id="card" name="card" autocomplete="cc-number">
  <button id="send">send</button>
</form>
<form autocomplete="off" method="post" action="/saved">
  <input id="off-customer" name="customer">
</form>
<form method="post" action="/saved">
  <input id="pw-customer" type="password" name="customer">
</form>
<iframe id="other" src="__OTHER__" style="width:600px;height:200px;padding:6px"></iframe>
""" + REPORTER + "</body></html>"

# A page that tries to bring up the list and have it filled without the user: it focuses the
# remembered field, types into it by script and sends it synthetic keys, for three seconds.
HOSTILE_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>hostile</title></head><body>
<form method="post" action="/saved"><input id="customer" name="customer"></form>
<script>
const field = document.getElementById("customer");
const started = performance.now();
function attempt() {
  field.focus();
  field.value = "__FIRST__";
  field.dispatchEvent(new InputEvent("input", {bubbles: true, data: "__FIRST__"}));
  for (const key of ["ArrowDown", "Enter"])
    field.dispatchEvent(new KeyboardEvent("keydown", {key, bubbles: true}));
  if (performance.now() - started < 3000) {
    setTimeout(attempt, 100);
  } else {
    fetch("/report", {method: "POST", body: JSON.stringify({event: "hostile-done",
                                                            value: field.value})});
  }
}
window.addEventListener("load", () => setTimeout(attempt, 200));
</script>
</body></html>
"""

FRAME_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"></head><body>
<form method="post" action="/saved"><input id="frame-customer" name="customer"></form>
<iframe id="nested" src="__NESTED__" style="width:500px;height:80px;margin-left:40px"></iframe>
""" + REPORTER + "</body></html>"

# Inside the frame, a frame of a third origin.
NESTED_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"></head><body>
<form method="post" action="/saved"><input id="nested-customer" name="customer"></form>
""" + REPORTER + "</body></html>"

# What is typed into each field of the order form in the first run, in tab order.
TYPED = [("customer", NAME), ("email", EMAIL), ("pw", "secret-pw-1"), ("nick", "nick-off-2"),
         ("card", "4111111111111111")]


class FormAutofill(EndToEnd):
    one_desktop = True
    x11 = True

    def key(self, desk, *keys):
        desk.run(["xdotool", "key", "--delay", "60", *keys])

    def type(self, desk, text):
        desk.run(["xdotool", "type", "--delay", "60", text])

    def wait_focus(self, site, field, after):
        return site.wait_for_report(lambda r: r.get("event") == "focus" and r.get("id") == field,
                                    after=after, timeout=15)

    def wait_input(self, site, field, value, after):
        try:
            return site.wait_for_report(lambda r: r.get("event") == "input"
                                        and r.get("id") == field and r.get("value") == value,
                                        after=after, timeout=15)
        except TimeoutError:
            self.fail(f"no input event with {value!r} in {field}; the page saw "
                      f"{site.reports[after:]}")

    def shown_values(self, a11y):
        """The values of the autofill list on screen, or None when no list is shown."""
        lists = a11y.find_all(lambda n: n.name == LIST_NAME and n.role == "list box"
                              and showing(a11y, n))
        if not lists:
            return None
        return [n.name for n in lists[0].walk() if n.role == "label" and showing(a11y, n)]

    def assert_list_under_focused_field(self, a11y):
        """The shown list sits right under the focused field, aligned with its left edge: its
        top within a border and margin of the field's bottom edge."""
        focused = a11y._atspi.StateType.FOCUSED

        def both():
            fields = a11y.find_all(lambda n: n.role == "entry"
                                   and n.accessible.get_state_set().contains(focused))
            lists = a11y.find_all(lambda n: n.name == LIST_NAME and n.role == "list box"
                                  and showing(a11y, n))
            if (len(fields), len(lists)) != (1, 1):
                return None
            try:
                return fields[0].box(), lists[0].box()
            except Exception:  # a reading that timed out on a loaded machine
                return None
        (fx, fy, fw, fh), (lx, ly, lw, lh) = wait_until(
            both, 20, 0.2, what="one focused field and its list")
        where = f"field at {(fx, fy, fw, fh)}, list at {(lx, ly, lw, lh)}"
        self.assertTrue(fy + fh <= ly <= fy + fh + 40, where)
        self.assertLessEqual(abs(lx - fx), 4, where)

    def assert_frame_list_under_field(self, desk, site, other, seen_other, shot):
        """From the page's focused first field, Tab into the other origin's frame, type the
        first character: the frame's own entry shows, in a list under the frame's field."""
        a11y = self.a11y
        for _ in range(8):
            self.key(desk, "Tab")
        self.wait_focus(other, "frame-customer", seen_other)
        self.type(desk, NAME[0])
        self.wait_input(other, "frame-customer", NAME[0], seen_other)
        self.assertEqual(wait_until(lambda: self.shown_values(a11y), 10, 0.1,
                                    what="the frame's list"), [NAME[0] + "三"])
        desk.screenshot(os.path.join(ARTIFACTS, f"form_autofill_{shot}.png"))
        self.assert_list_under_focused_field(a11y)
        self.key(desk, "Escape")
        wait_until(lambda: self.shown_values(a11y) is None, 5, 0.1, what="the list to go")

    def assert_nothing_offered(self, desk, a11y, site, field):
        """After typing into `field`: Down reaches the page, which a shown list would have taken,
        and no list shows once the page has it."""
        seen = len(site.reports)
        self.key(desk, "Down")
        try:
            site.wait_for_report(lambda r: r.get("event") == "key" and r.get("id") == field
                                 and r.get("key") == "ArrowDown", after=seen, timeout=15)
        except TimeoutError:
            self.fail(f"Down never reached {field}; the list showed {self.shown_values(a11y)}")
        self.assertIsNone(self.shown_values(a11y))

    def test_remembers_offers_and_fills_per_origin(self):
        desk = self.desk
        site = self.admin_site()
        other = self.admin_site(port=0)
        third = self.admin_site(port=0)
        third.pages["/nested"] = NESTED_PAGE
        other.pages["/frame"] = FRAME_PAGE.replace("__NESTED__", third.url + "nested")
        site.pages["/"] = FORM_PAGE.replace("__OTHER__", other.url + "frame")
        home = site.url.rstrip("/")
        a11y = self.a11y
        prepare_keyboard(desk.display, NAME + "三")

        # First run: type into every field of the order form and submit it with Enter.
        proc = self.launch(desk, [EXE])
        desk.wait_for_window("Tevlora")
        site.wait_for_report(lambda r: r.get("event") == "load")
        seen = 0
        for index, (field, text) in enumerate(TYPED):
            if index:
                self.key(desk, "Tab")
            self.wait_focus(site, field, seen)
            self.type(desk, text)
            if field != "pw":
                self.wait_input(site, field, text, seen)
            seen = len(site.reports)
        self.key(desk, "Return")
        # One submission is one transaction: once any of it is there, all of it is.
        wait_until(lambda: stored_entries(desk.home), 15, 0.1,
                   what="the submission in the store")
        # Only the name and the e-mail address, under the site's origin.
        self.assertEqual(stored_entries(desk.home), [(home, "customer", NAME),
                                                 (home, "email", EMAIL)])
        os.kill(proc.pid, signal.SIGKILL)
        self.assertEqual(proc.wait(15), -signal.SIGKILL)
        self.assertEqual(stored_entries(desk.home), [(home, "customer", NAME),
                                                 (home, "email", EMAIL)])

        # Second run: the first character brings the name; Down and Enter fill it in.
        seen = len(site.reports)
        proc = self.launch(desk, [EXE])
        window = desk.wait_for_window("Tevlora")
        site.wait_for_report(lambda r: r.get("event") == "load", after=seen)
        self.wait_focus(site, "customer", seen)
        self.assertIsNone(self.shown_values(a11y))  # nothing before the user types
        self.type(desk, NAME[0])
        self.wait_input(site, "customer", NAME[0], seen)
        values = wait_until(lambda: self.shown_values(a11y), 10, 0.1,
                            what="the autofill list")
        desk.screenshot(os.path.join(ARTIFACTS, "form_autofill_list.png"))
        self.assertEqual(values, [NAME])
        self.assert_list_under_focused_field(a11y)
        seen = len(site.reports)
        self.key(desk, "Down", "Return")
        filled = self.wait_input(site, "customer", NAME, seen)
        self.assertTrue(filled["trusted"])
        wait_until(lambda: self.shown_values(a11y) is None, 5, 0.1, what="the list to go")

        # The e-mail field offers its own value; Escape closes the list.
        seen = len(site.reports)
        self.key(desk, "Tab")
        self.wait_focus(site, "email", seen)
        self.type(desk, "z")
        self.assertEqual(wait_until(lambda: self.shown_values(a11y), 10, 0.1,
                                    what="the e-mail list"), [EMAIL])
        self.key(desk, "Escape")
        wait_until(lambda: self.shown_values(a11y) is None, 5, 0.1, what="the list to go")

        # Fields named "customer" in a form with autocomplete off, or of the password
        # type, are offered nothing, typed into or not.
        for _ in ("pw", "nick", "card", "send", "off-customer"):
            self.key(desk, "Tab")
        seen_off = len(site.reports)
        self.wait_focus(site, "off-customer", seen)
        self.type(desk, NAME[0])
        self.wait_input(site, "off-customer", NAME[0], seen_off)
        self.assert_nothing_offered(desk, a11y, site, "off-customer")
        seen = len(site.reports)
        self.key(desk, "Tab")
        self.wait_focus(site, "pw-customer", seen)
        self.type(desk, NAME[0])
        self.assert_nothing_offered(desk, a11y, site, "pw-customer")

        # The frame of another origin: the same field name, none of the page's values.
        seen = len(other.reports)
        self.key(desk, "Tab")
        self.wait_focus(other, "frame-customer", seen)
        self.type(desk, NAME[0])
        self.wait_input(other, "frame-customer", NAME[0], seen)
        self.assert_nothing_offered(desk, a11y, other, "frame-customer")
        # What it submits is its own.
        self.type(desk, "三")
        self.key(desk, "Return")
        origin = other.url.rstrip("/")
        wait_until(lambda: (origin, "customer", NAME[0] + "三") in stored_entries(desk.home),
                   15, 0.1, what="the frame's submission in the store")

        desk.close(window)
        self.assertEqual(proc.wait(15), 0)
        rows = stored_entries(desk.home)
        self.assertEqual(rows, sorted([(home, "customer", NAME), (home, "email", EMAIL),
                                       (origin, "customer", NAME[0] + "三")]))

        # Third run: the frame's field offers what the frame submitted, in a list under that
        # field: the frame's place in the page counts, though the frame cannot read it. After
        # a reload, the page's list and the frame's are each under their field again.
        seen, seen_other = len(site.reports), len(other.reports)
        proc = self.launch(desk, [EXE])
        window = desk.wait_for_window("Tevlora")
        site.wait_for_report(lambda r: r.get("event") == "load", after=seen)
        self.wait_focus(site, "customer", seen)
        self.assert_frame_list_under_field(desk, site, other, seen_other, "frame_list")
        seen = len(site.reports)
        self.key(desk, "F5")
        site.wait_for_report(lambda r: r.get("event") == "load", after=seen)
        self.wait_focus(site, "customer", seen)
        seen_other = len(other.reports)
        self.type(desk, NAME[0])
        self.wait_input(site, "customer", NAME[0], seen)
        self.assertEqual(wait_until(lambda: self.shown_values(a11y), 10, 0.1,
                                    what="the list after a reload"), [NAME])
        self.assert_list_under_focused_field(a11y)
        self.key(desk, "Escape")
        wait_until(lambda: self.shown_values(a11y) is None, 5, 0.1, what="the list to go")
        self.assert_frame_list_under_field(desk, site, other, seen_other, "frame_list_reloaded")

        # The third origin's frame inside the frame: what it submits is offered there after a
        # reload, under its field: both frames' places in the page count.
        seen_third = len(third.reports)
        self.key(desk, "Tab")
        self.wait_focus(third, "nested-customer", seen_third)
        self.type(desk, NAME)
        self.wait_input(third, "nested-customer", NAME, seen_third)
        self.key(desk, "Return")
        nested = third.url.rstrip("/")
        wait_until(lambda: (nested, "customer", NAME) in stored_entries(desk.home), 15, 0.1,
                   what="the nested frame's submission in the store")
        seen = len(site.reports)
        self.key(desk, "F5")
        site.wait_for_report(lambda r: r.get("event") == "load", after=seen)
        self.wait_focus(site, "customer", seen)
        seen_third = len(third.reports)
        for _ in range(9):
            self.key(desk, "Tab")
        self.wait_focus(third, "nested-customer", seen_third)
        self.type(desk, NAME[0])
        self.wait_input(third, "nested-customer", NAME[0], seen_third)
        self.assertEqual(wait_until(lambda: self.shown_values(a11y), 10, 0.1,
                                    what="the nested frame's list"), [NAME])
        desk.screenshot(os.path.join(ARTIFACTS, "form_autofill_nested_list.png"))
        self.assert_list_under_focused_field(a11y)
        self.key(desk, "Escape")
        wait_until(lambda: self.shown_values(a11y) is None, 5, 0.1, what="the list to go")
        desk.close(window)
        self.assertEqual(proc.wait(15), 0)

        # Fourth run: a page of the same origin cannot show the list or have it filled by
        # script alone.
        site.pages["/"] = HOSTILE_PAGE.replace("__FIRST__", NAME[0])
        seen = len(site.reports)
        proc = self.launch(desk, [EXE])
        window = desk.wait_for_window("Tevlora")

        def done_with_no_list_shown():
            self.assertIsNone(self.shown_values(a11y))
            return next((r for r in site.reports[seen:]
                         if r.get("event") == "hostile-done"), None)
        try:
            done = wait_until(done_with_no_list_shown, 30, interval=0,
                              what="the hostile page's end")
        except TimeoutError:
            done = None
        self.assertIsNotNone(done, "the hostile page did not finish")
        self.assertEqual(done["value"], NAME[0])
        self.assertIsNone(self.shown_values(a11y))
        desk.close(window)
        self.assertEqual(proc.wait(15), 0)

    def test_a_local_page_on_the_private_origin_is_offered_its_own_entries(self):
        desk = self.desk
        home = self.private_home()
        site = self.admin_site()
        a11y = self.a11y
        prepare_keyboard(desk.display, NAME + "三")
        url = f"weft://localhost/form.html#report={site.url}report"
        env = dict(home.env, TEVLORA_TEST_MAIN_URL=url)

        # First run: the name typed and submitted is kept under the private origin.
        proc = self.launch(desk, [LOCAL_PROGRAM], env=env)
        window = desk.wait_for_window("Tevlora")
        loaded = site.wait_for_report(lambda r: r.get("event") == "load", timeout=60)
        self.assertEqual(loaded["origin"], "weft://localhost")
        self.wait_focus(site, "customer", 0)
        self.type(desk, NAME)
        self.wait_input(site, "customer", NAME, 0)
        self.key(desk, "Return")
        site.wait_for_report(lambda r: r.get("event") == "submitted", timeout=15)
        wait_until(lambda: stored_entries(home.home) == [("weft://localhost", "customer", NAME)],
                   15, 0.1, what="the local page's submission in the store",
                   seen=lambda: stored_entries(home.home))
        desk.close(window)
        self.assertEqual(proc.wait(15), 0)

        # Second run: the first character offers the name under the field; Down and Enter
        # fill it in, which the page's input event sees as the user's.
        seen = len(site.reports)
        proc = self.launch(desk, [LOCAL_PROGRAM], env=env)
        window = desk.wait_for_window("Tevlora")
        site.wait_for_report(lambda r: r.get("event") == "load", after=seen, timeout=60)
        self.wait_focus(site, "customer", seen)
        self.type(desk, NAME[0])
        self.wait_input(site, "customer", NAME[0], seen)
        self.assertEqual(wait_until(lambda: self.shown_values(a11y), 10, 0.1,
                                    what="the local page's list"), [NAME])
        self.assert_list_under_focused_field(a11y)
        seen = len(site.reports)
        self.key(desk, "Down", "Return")
        filled = self.wait_input(site, "customer", NAME, seen)
        self.assertTrue(filled["trusted"])
        desk.close(window)
        self.assertEqual(proc.wait(15), 0)


def showing(a11y, node):
    try:
        states = node.accessible.get_state_set()
        return states.contains(a11y._atspi.StateType.SHOWING)
    except Exception:
        return False


if __name__ == "__main__":
    main()
