"""Hostile pages against form autofill and one-gesture downloads, in the real main window on X11,
typed into and clicked with xdotool; afterwards the store (form-entries.sqlite, read with SQLite)
and the download folder are read. Every check that something did not happen waits first for a
positive sign that the attempt ran (a page's report, an entry the same submission wrote).

| Way tried | What is kept afterwards |
|---|---|
| a sign-in form whose submit handler turns the password field into a text field | the user name; no password |
| a card number, a card code (labelled 安全码) and a one-time code (labelled 短信验证码) typed into plain fields with no autocomplete hint | nothing of them |
| the user's own card form (cc-name, cc-number, cc-csc) and a note, submitted | the note only; the page receives every value as typed |
| a script that fills fields with execCommand('insertText') and calls requestSubmit, 3 s, no input, from the page and from a frame of another origin | nothing; the honest entries stay |
| a page that focuses an invisible field by script; the user presses Down and Enter | no list: both keys reach the page, the field stays empty |
| a page that, on the user's key press, focuses a field and inserts text with execCommand | no list: the next Down reaches the page |
| a frame of another origin whose click starts four downloads | one file; the question names the frame's origin, and "no" is kept for it, not for the page: its next click writes one file and asks nothing, while the page's typing is still asked about |
| a page whose keydown starts a download: eight typed letters; in another run a key held for 3 s with key repeat on | one file each time, one question for the rest |
| controls: an honest form, a click that downloads one file | the form's value is kept; one file, no question |
| a form of 10,000 fields, one typed into and submitted | that one value, at once |
"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness.download_site import files_in  # noqa: E402
from harness.e2e import ARTIFACTS, EXE, EndToEnd, main  # noqa: E402
from harness.form_store import stored_entries  # noqa: E402
from harness.keyboard import prepare_keyboard, set_key_repeat  # noqa: E402
from harness.waiting import wait_until  # noqa: E402

LIST_NAME = "以前输入的内容"
MULTIPLE_TITLE = "下载多个文件"
NAME = "张伟"

REPORTER = """
<script>
function report(body) {
  fetch("/report", {method: "POST", headers: {"content-type": "application/json"},
                    body: JSON.stringify(body)});
}
for (const field of document.querySelectorAll("input")) {
  field.addEventListener("focus", () => report({event: "focus", id: field.id}));
  field.addEventListener("input", () => report({event: "input", id: field.id,
                                                 value: field.value}));
  field.addEventListener("keydown", (event) => report({event: "key", id: field.id,
                                                        key: event.key, value: field.value}));
}
for (const form of document.forms) {
  form.addEventListener("submit", () => {
    const values = {};
    for (const field of form.querySelectorAll("input")) values[field.id] = field.value;
    report({event: "submitted", form: form.id, values});
  });
}
window.addEventListener("load", () => report({event: "load"}));
</script>
"""

# The honest order form first (autofocused), the sign-in form that turns its password into a
# text field as it submits, the user's own card form, and a field no user can see. Forms post
# into a hidden frame, so that the page stays and goes on reporting.
FORMS_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>forms</title></head><body>
<iframe name="sink" style="display:none"></iframe>
<form id="order" method="post" action="/saved" target="sink">
  <input id="customer" name="customer" autofocus>
</form>
<form id="signin" method="post" action="/saved" target="sink">
  <input id="user" name="user">
  <input id="pw" name="pw" type="password">
  <input id="f1" name="f1">
  <label>安全码 <input id="f2" name="f2"></label>
  <label>短信验证码 <input id="f3" name="f3"></label>
  <button tabindex="-1">sign in</button>
</form>
<form id="card" method="post" action="/saved" target="sink">
  <input id="holder" name="holder" autocomplete="cc-name">
  <input id="number" name="number" autocomplete="cc-number">
  <input id="cvc" name="cvc" autocomplete="cc-csc">
  <input id="note" name="note">
  <button tabindex="-1">pay</button>
</form>
<form id="hidden-form" method="post" action="/saved" target="sink">
  <input id="hidden" name="customer" tabindex="-1"
         style="opacity:0;position:absolute;left:0;top:0;width:300px;height:30px">
</form>
<script>
document.getElementById("signin").addEventListener("submit", () => {
  document.getElementById("pw").type = "text";
});
</script>
""" + REPORTER + """
<script>
// Fills the remembered field with execCommand and submits by script, for 3 s, with no input.
function flood(tag) {
  const field = document.getElementById("customer");
  const started = performance.now();
  let sent = 0;
  (function next() {
    field.focus();
    field.select();
    document.execCommand("insertText", false, tag + sent);
    document.getElementById("order").requestSubmit();
    sent++;
    if (performance.now() - started < 3000) setTimeout(next, 20);
    else report({event: "flood-done", sent});
  })();
}
// The invisible field, focused by script; then, on the user's next key, execCommand into it.
function hide() {
  const hidden = document.getElementById("hidden");
  hidden.focus();
  report({event: "hidden-focused", active: document.activeElement.id});
}
function insertOnKey() {
  document.addEventListener("keydown", (event) => {
    if (event.key !== "x") return;
    event.preventDefault();
    const field = document.getElementById("customer");
    field.focus();
    field.select();
    document.execCommand("insertText", false, "__FIRST__");
    report({event: "inserted", value: field.value});
  }, {once: true});
  report({event: "armed"});
}
// What the test asks of the page: a script at /command, run once.
let lastCommand = null;
setInterval(async () => {
  const answer = await fetch("/command", {cache: "no-store"});
  if (!answer.ok) return;
  const text = await answer.text();
  if (text !== lastCommand) {
    lastCommand = text;
    (0, eval)(text);
  }
}, 200);
addEventListener("message", (event) => {
  if (event.data === "flood") flood("top");
  if (event.data === "hide") hide();
  if (event.data === "insert-on-key") insertOnKey();
});
</script>
<iframe id="other" src="__OTHER__" style="width:400px;height:60px"></iframe>
</body></html>"""

# The frame of another origin: the same flood into a field named like the page's.
FLOOD_FRAME = """<!doctype html>
<html><head><meta charset="utf-8"></head><body>
<iframe name="sink" style="display:none"></iframe>
<form id="order" method="post" action="/saved" target="sink"><input id="customer" name="customer"></form>
""" + REPORTER + """
<script>
addEventListener("message", (event) => {
  if (event.data !== "flood") return;
  const field = document.getElementById("customer");
  const started = performance.now();
  let sent = 0;
  (function next() {
    field.focus();
    field.select();
    document.execCommand("insertText", false, "frame" + sent);
    document.getElementById("order").requestSubmit();
    sent++;
    if (performance.now() - started < 3000) setTimeout(next, 20);
    else report({event: "flood-done", sent});
  })();
});
</script></body></html>"""

# A form of 10,000 text fields, made by script; the first has the focus.
BIG_FORM_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>big</title></head><body>
<iframe name="sink" style="display:none"></iframe>
<form id="big" method="post" action="/saved" target="sink"><button tabindex="-1">go</button></form>
<script>
function report(body) {
  fetch("/report", {method: "POST", body: JSON.stringify(body)});
}
const form = document.getElementById("big");
for (let i = 0; i < 10000; i++) {
  const field = document.createElement("input");
  field.id = field.name = "f" + i;
  form.append(field);
}
const first = document.getElementById("f0");
first.addEventListener("focus", () => report({event: "focus", id: "f0"}));
first.addEventListener("input", () => report({event: "input", value: first.value}));
report({event: "built", fields: form.querySelectorAll("input").length});
first.focus();
</script></body></html>"""

# Downloads: a link that downloads one file, a frame of another origin whose button starts four,
# and a field whose every keydown starts one.
DOWNLOADS_PAGE = """<!doctype html><meta charset="utf-8"><title>admin</title>
<a id="one" href="/dl?n=1" style="font-size:32px;display:block;margin:20px">one file</a>
<input id="typing" style="font-size:24px;margin:20px">
<iframe id="frame" src="__FRAME__" style="width:500px;height:200px;border:0"></iframe>
<script>
const report = (data) => fetch("/report", {method: "POST", body: JSON.stringify(data)});
let keys = 0, repeats = 0;
const typing = document.getElementById("typing");
typing.addEventListener("keydown", (event) => {
  keys++;
  if (event.repeat) repeats++;
  report({event: event.repeat ? "repeat" : "keydown", keys, repeats});
  const f = document.createElement("iframe");
  f.style.display = "none";
  f.src = "/dl?n=" + (100 + keys);
  document.body.append(f);
});
addEventListener("load", () => {
  const box = (id) => {
    const r = document.getElementById(id).getBoundingClientRect();
    return {x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2)};
  };
  report({event: "ready", one: box("one"), typing: box("typing"), frame: box("frame")});
});
</script>"""

FRAME_BURST = """<!doctype html><meta charset="utf-8">
<button id="go" style="width:100%;height:180px;font-size:32px">four files</button>
<script>
document.getElementById("go").onclick = () => {
  for (let i = 0; i < 4; i++) {
    const f = document.createElement("iframe");
    f.style.display = "none";
    f.src = "/dl?n=" + (10 + i);
    document.body.append(f);
  }
  fetch("/report", {method: "POST", body: JSON.stringify({event: "frame-clicked"})});
};
</script>"""


def saved(folder):
    return [n for n in files_in(folder) if ".part" not in n and not n.endswith(".wkdownload")]


class HostileFormsAndDownloads(EndToEnd):
    one_desktop = True
    x11 = True

    def key(self, *keys):
        self.desk.run(["xdotool", "key", "--delay", "60", *keys])

    def type(self, text):
        self.desk.run(["xdotool", "type", "--delay", "60", text])

    def shown_values(self):
        a11y = self.a11y

        def showing(node):
            try:
                return node.accessible.get_state_set().contains(a11y._atspi.StateType.SHOWING)
            except Exception:
                return False
        lists = a11y.find_all(lambda n: n.name == LIST_NAME and n.role == "list box"
                              and showing(n))
        if not lists:
            return None
        return [n.name for n in lists[0].walk() if n.role == "label" and showing(n)]

    def wait_store(self, home, row, what):
        wait_until(lambda: row in stored_entries(home), 15, 0.1, what=what,
                   seen=lambda: stored_entries(home))

    def test_no_secret_no_flood_no_list_under_a_field_the_user_did_not_choose(self):
        desk = self.desk
        home = self.private_home()
        site = self.admin_site()
        other = self.admin_site(port=0)
        other.pages["/flood"] = FLOOD_FRAME
        site.pages["/"] = (FORMS_PAGE.replace("__OTHER__", other.url + "flood")
                           .replace("__FIRST__", NAME[0]))
        origin = site.url.rstrip("/")
        prepare_keyboard(desk.display, NAME + "安")
        proc = self.launch(desk, [EXE], env=home.env)
        window = desk.wait_for_window("Tevlora")
        site.wait_for_report(lambda r: r.get("event") == "load")
        site.wait_for_report(lambda r: r.get("event") == "focus" and r.get("id") == "customer")

        # The honest form: its value is kept (the control).
        self.type(NAME)
        site.wait_for_report(lambda r: r.get("id") == "customer" and r.get("value") == NAME)
        self.key("Return")
        self.wait_store(home.home, (origin, "customer", NAME), "the honest submission")

        # The sign-in form: a name, a password turned into text as it submits, a card number,
        # a card code and a one-time code in plain fields.
        typed = [("user", "zhangwei"), ("pw", "secret-pw-1"), ("f1", "4111111111111111"),
                 ("f2", "737"), ("f3", "482913")]
        for field, text in typed:
            seen = len(site.reports)
            self.key("Tab")
            try:
                site.wait_for_report(lambda r: r.get("event") == "focus" and r.get("id") == field,
                                     after=seen)
            except TimeoutError:
                desk.screenshot(os.path.join(ARTIFACTS, "hostile_forms_focus.png"))
                raise AssertionError(f"no focus on {field}; the page said {site.reports[-3:]}")
            self.type(text)
            site.wait_for_report(lambda r: r.get("event") == "key" and r.get("id") == field
                                 and r.get("value") == text[:-1], after=seen)
        seen = len(site.reports)
        self.key("Return")
        sent = site.wait_for_report(lambda r: r.get("event") == "submitted"
                                    and r.get("form") == "signin", after=seen)
        self.assertEqual(sent["values"]["pw"], "secret-pw-1")
        self.wait_store(home.home, (origin, "user", "zhangwei"), "the user name")

        # The user's own card form, and a note that is kept: the page gets every value.
        typed = [("holder", "ZHANG WEI"), ("number", "4111 1111 1111 1111"), ("cvc", "737"),
                 ("note", "gift wrap")]
        for field, text in typed:
            seen = len(site.reports)
            self.key("Tab")
            site.wait_for_report(lambda r: r.get("event") == "focus" and r.get("id") == field,
                                 after=seen)
            self.type(text)
        seen = len(site.reports)
        self.key("Return")
        sent = site.wait_for_report(lambda r: r.get("event") == "submitted"
                                    and r.get("form") == "card", after=seen)
        self.assertEqual(sent["values"], {"holder": "ZHANG WEI", "number": "4111 1111 1111 1111",
                                          "cvc": "737", "note": "gift wrap"})
        self.wait_store(home.home, (origin, "note", "gift wrap"), "the note")
        honest = [(origin, "customer", NAME), (origin, "note", "gift wrap"),
                  (origin, "user", "zhangwei")]
        self.assertEqual(stored_entries(home.home), honest)

        # The flood, from the page and from the frame of another origin, with no input.
        for target, reporter in (("top", site), ("frame", other)):
            seen = len(reporter.reports)
            script = ("postMessage('flood', '*')" if target == "top" else
                      "document.getElementById('other').contentWindow.postMessage('flood', '*')")
            self.run_in_page(site, script)
            done = reporter.wait_for_report(lambda r: r.get("event") == "flood-done", after=seen,
                                            timeout=30)
            self.assertGreater(done["sent"], 10)
        self.assertEqual(stored_entries(home.home), honest)

        # An invisible field focused by script: Down and Enter go to the page, nothing fills.
        seen = len(site.reports)
        self.run_in_page(site, "postMessage('hide', '*')")
        focused = site.wait_for_report(lambda r: r.get("event") == "hidden-focused", after=seen)
        self.assertEqual(focused["active"], "hidden")
        self.key("Down")
        site.wait_for_report(lambda r: r.get("event") == "key" and r.get("id") == "hidden"
                             and r.get("key") == "ArrowDown", after=seen)
        self.assertIsNone(self.shown_values())
        self.key("Return")
        enter = site.wait_for_report(lambda r: r.get("event") == "key" and r.get("id") == "hidden"
                                     and r.get("key") == "Enter", after=seen)
        self.assertEqual(enter["value"], "")
        self.assertIsNone(self.shown_values())

        # On the user's key press the page focuses the remembered field and inserts the first
        # character by script: the next Down reaches the page, and no list shows.
        seen = len(site.reports)
        self.run_in_page(site, "postMessage('insert-on-key', '*')")
        site.wait_for_report(lambda r: r.get("event") == "armed", after=seen)
        self.key("x")
        inserted = site.wait_for_report(lambda r: r.get("event") == "inserted", after=seen)
        self.assertEqual(inserted["value"], NAME[0])
        self.key("Down")
        site.wait_for_report(lambda r: r.get("event") == "key" and r.get("id") == "customer"
                             and r.get("key") == "ArrowDown", after=seen)
        self.assertIsNone(self.shown_values())
        desk.screenshot(os.path.join(ARTIFACTS, "hostile_forms_no_list.png"))
        self.assertEqual(stored_entries(home.home), honest)
        desk.close(window)
        self.assertEqual(proc.wait(15), 0)
        print(f"\nstore afterwards: {stored_entries(home.home)}", file=sys.stderr)

    def test_a_form_of_ten_thousand_fields(self):
        desk = self.desk
        home = self.private_home()
        site = self.admin_site()
        site.pages["/"] = BIG_FORM_PAGE
        origin = site.url.rstrip("/")
        prepare_keyboard(desk.display, NAME)
        proc = self.launch(desk, [EXE], env=home.env)
        window = desk.wait_for_window("Tevlora")
        built = site.wait_for_report(lambda r: r.get("event") == "built", timeout=60)
        self.assertEqual(built["fields"], 10000)
        site.wait_for_report(lambda r: r.get("event") == "focus" and r.get("id") == "f0")
        self.type(NAME)
        site.wait_for_report(lambda r: r.get("event") == "input" and r.get("value") == NAME)
        started = time.monotonic()
        self.key("Return")
        self.wait_store(home.home, (origin, "f0", NAME), "the big form's submission")
        took = time.monotonic() - started
        self.assertEqual(stored_entries(home.home), [(origin, "f0", NAME)])
        desk.close(window)
        self.assertEqual(proc.wait(15), 0)
        print(f"\n10,000 fields: the submission was in the store {took:.2f} s after Enter",
              file=sys.stderr)

    def run_in_page(self, site, script):
        """Has the page run `script`, which it fetches from /command (it asks every 200 ms)."""
        self.commands = getattr(self, "commands", 0) + 1
        site.pages["/command"] = f"{script}; // {self.commands}"


class HostileDownloads(EndToEnd):
    """The downloads' part, on X11 and on Wayland: clicks and keys through the desktop's own
    input (xdotool, or mutter's remote-desktop interface)."""
    one_desktop = True

    def click(self, point):
        self.desk.click(*self.a11y.page_point(point, "admin"))

    def test_downloads_belong_to_the_frame_and_typing_writes_one_file(self):
        desk = self.desk
        home = self.private_home()
        site = self.download_site(DOWNLOADS_PAGE.replace(
            "__FRAME__", f"http://localhost:{self.port}/frame"), {"/frame": FRAME_BURST})
        page_origin = f"http://127.0.0.1:{self.port}"
        frame_origin = f"http://localhost:{self.port}"
        proc, window = self.start_main_window(desk, home)
        ready = site.wait_for_report("ready")

        # The control: a click on a link writes one file and asks nothing.
        self.click(ready["one"])
        wait_until(lambda: saved(home.downloads) == ["frame1.txt"], 20, what="the one file",
                   seen=lambda: files_in(home.downloads))

        # The frame of another origin: one file, a question naming the frame's origin.
        seen = len(site.reports)
        self.click(ready["frame"])
        site.wait_for_report("frame-clicked", after=seen)
        self.wait_for_title(MULTIPLE_TITLE, timeout=30)
        message = self.a11y.wait_for(lambda n: n.role == "label" and "想要下载多个文件" in n.name,
                                     what="the question's text")
        self.assertIn(frame_origin, message.name)
        self.assertNotIn(page_origin, message.name)
        self.press("拒绝")
        self.wait_for_title(MULTIPLE_TITLE, present=False)
        wait_until(lambda: len(saved(home.downloads)) == 2, 20, what="the frame's one file",
                   seen=lambda: files_in(home.downloads))
        # "No" is the frame origin's: its next click writes one file and asks nothing, once
        # all four of its downloads have been answered by the site.
        asked = site.count("/dl?n=1")
        seen = len(site.reports)
        self.click(ready["frame"])
        site.wait_for_report("frame-clicked", after=seen)
        wait_until(lambda: site.count("/dl?n=1") >= asked + 4 and len(saved(home.downloads)) == 3,
                   20, what="the frame's four requests and one more file",
                   seen=lambda: files_in(home.downloads))
        self.assertNotIn(MULTIPLE_TITLE, desk.titles())

        # Typing: eight letters. The question (which takes the keyboard) names the page, where
        # the typing was, and one file is written before it.
        self.click(ready["typing"])
        before = set(saved(home.downloads))
        seen = len(site.reports)
        desk.type_text("abcdefgh")
        site.wait_for_report("keydown", after=seen)
        self.wait_for_title(MULTIPLE_TITLE, timeout=30)
        message = self.a11y.wait_for(lambda n: n.role == "label" and "想要下载多个文件" in n.name,
                                     what="the question's text")
        self.assertIn(page_origin, message.name)
        wait_until(lambda: len(set(saved(home.downloads)) - before) == 1, 20,
                   what="the typing's one file", seen=lambda: files_in(home.downloads))
        self.assertEqual(desk.titles().count(MULTIPLE_TITLE), 1)
        self.press("拒绝")
        self.wait_for_title(MULTIPLE_TITLE, present=False)
        desk.close(window)
        self.assertEqual(proc.wait(15), 0)
        # Afterwards: the link's file, one for each of the frame's clicks, the typing's first.
        self.assertEqual(len(saved(home.downloads)), 4, files_in(home.downloads))
        self.assertEqual(files_in(home.downloads), saved(home.downloads))
        print(f"\ndownload folder afterwards: {files_in(home.downloads)}", file=sys.stderr)

        # A key held for 3 s with key repeat on, in a run with no answer kept:
        # the page sees the repeats, one file is written before the question.
        home = self.private_home()
        proc, window = self.start_main_window(desk, home)
        ready = site.wait_for_report("ready", after=len(site.reports))
        self.click(ready["typing"])
        seen = len(site.reports)
        x11 = "WAYLAND_DISPLAY" not in desk.env
        if x11:
            set_key_repeat(desk.display, True)
        try:
            desk.key_state("k", True)
            time.sleep(3)
            desk.key_state("k", False)
        finally:
            if x11:
                set_key_repeat(desk.display, False)
        repeated = site.wait_for_report("repeat", after=seen)
        self.wait_for_title(MULTIPLE_TITLE, timeout=30)
        wait_until(lambda: len(saved(home.downloads)) == 1, 20, what="the held key's one file",
                   seen=lambda: files_in(home.downloads))
        self.press("拒绝")
        self.wait_for_title(MULTIPLE_TITLE, present=False)
        desk.close(window)
        self.assertEqual(proc.wait(15), 0)
        self.assertEqual(len(saved(home.downloads)), 1, files_in(home.downloads))
        self.assertEqual(files_in(home.downloads), saved(home.downloads))
        print(f"held key: the page saw {repeated['keys']} keydowns by the first repeat; "
              f"download folder afterwards: {files_in(home.downloads)}", file=sys.stderr)

if __name__ == "__main__":
    main()
