"""The same small pages (tests/pages/parity) in a bare GTK + WebKitGTK window and in the
program's main window, driven with real input under Xvfb + openbox: xdotool's pointer and keys,
and small GTK programs of the harness that drag text in and take a dragged link. Each page
reports what worked to the stand-in administration site; the test prints a table (feature, bare,
ours) and fails on any feature that works in the bare window and not in ours, and on any
feature whose page describes the outcome (a camera request) that ends otherwise in ours.

On the Wayland desktop (TEVLORA_DESKTOP=wayland) the features driven only through the desktop's
pointer run, the same way: in-page drag and drop. The others place the harness's windows or
press keys with X11's tools.

The bare window is bench/bare_window.c; ours is the real program, whose main window loads the
stand-in site's "/" (the page under test). What the main window takes on purpose (file drops,
zoom keys, the reload, print and find keys) is not among the features.
"""

import base64
import hashlib
import os
import socket
import struct
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness.desktop import stop  # noqa: E402
from harness.e2e import EXE, EndToEnd, main, program, running  # noqa: E402
from harness.waiting import wait_until  # noqa: E402

BARE = program("tevlora_bare_window")
# The real start-up whose main window opens TEVLORA_TEST_MAIN_URL, with its developer extras
# set by TEVLORA_TEST_DEVTOOLS (tests/programs/bridge_pages.cpp).
WITH_ENTRY = program("tevlora_bridge_pages")
INSPECTOR_ITEM = "Inspect Element"
HERE = os.path.dirname(__file__)
PAGES = os.path.join(HERE, "..", "pages", "parity")
HARNESS = os.path.join(HERE, "..", "harness")
SYSTEM_PYTHON = "/usr/bin/python3"  # the one with GTK


def page(name, **values):
    with open(os.path.join(PAGES, "parity.js")) as f:
        shared = f.read()
    with open(os.path.join(PAGES, name)) as f:
        text = f.read().replace("/*parity.js*/", shared)
    for key, value in values.items():
        text = text.replace(f"__{key}__", str(value))
    return text


class EchoServer:
    """A loopback WebSocket server that answers each text message with "echo " and the text."""

    def __init__(self):
        self._listener = socket.socket()
        self._listener.bind(("127.0.0.1", 0))
        self._listener.listen()
        self.port = self._listener.getsockname()[1]
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                connection, _ = self._listener.accept()
            except OSError:
                return
            threading.Thread(target=self._talk, args=(connection,), daemon=True).start()

    @staticmethod
    def _talk(connection):
        with connection:
            request = b""
            while b"\r\n\r\n" not in request:
                request += connection.recv(4096)
            key = [line.split(b":", 1)[1].strip() for line in request.split(b"\r\n")
                   if line.lower().startswith(b"sec-websocket-key:")][0]
            accept = base64.b64encode(hashlib.sha1(
                key + b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11").digest())
            connection.sendall(b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                               b"Connection: Upgrade\r\nSec-WebSocket-Accept: " + accept +
                               b"\r\n\r\n")
            header = connection.recv(2)
            length = header[1] & 0x7F
            if length == 126:
                length = struct.unpack(">H", connection.recv(2))[0]
            mask = connection.recv(4)
            payload = b""
            while len(payload) < length:
                payload += connection.recv(length - len(payload))
            text = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
            answer = b"echo " + text
            connection.sendall(bytes([0x81, len(answer)]) + answer)
            time.sleep(1)

    def close(self):
        self._listener.close()


class Helper:
    """A harness GTK program (drag source or drop target), with the lines it prints."""

    def __init__(self, desk, argv, title, where):
        self.lines = []
        self.proc = desk.launch([SYSTEM_PYTHON, *argv])
        threading.Thread(target=self._read, daemon=True).start()
        self.window = desk.wait_for_window(title)
        desk.run(["wmctrl", "-i", "-r", hex(self.window), "-e", f"0,{where[0]},{where[1]},300,200"])
        # Above the maximized window under test, which a click in its page would raise.
        desk.run(["wmctrl", "-i", "-r", hex(self.window), "-b", "add,above"])
        time.sleep(0.5)
        desk.run(["wmctrl", "-i", "-a", hex(self.window)])
        time.sleep(0.5)

    def _read(self):
        for line in self.proc.stdout:
            self.lines.append(line.strip())

    def centre(self, desk):
        out = desk.run(["xwininfo", "-id", hex(self.window)])
        values = {}
        for line in out.splitlines():
            if ":" in line:
                key, _, value = line.strip().partition(":")
                values[key] = value.strip()
        return (int(values["Absolute upper-left X"]) + 150,
                int(values["Absolute upper-left Y"]) + 100)


def drag(desk, start, end, steps=40):
    """mousedown, small moves 30 ms apart, a rest over the target, mouseup."""
    desk.pointer_move(*start)
    time.sleep(0.3)
    desk.pointer_button(True)
    time.sleep(0.2)
    for i in range(1, steps + 1):
        desk.pointer_move(start[0] + (end[0] - start[0]) * i // steps,
                          start[1] + (end[1] - start[1]) * i // steps)
        time.sleep(0.03)
    for dx in (1, 2, 0):
        desk.pointer_move(end[0] + dx, end[1])
        time.sleep(0.1)
    time.sleep(0.3)
    desk.pointer_button(False)


def click(desk, point, button=1):
    """A click at a point of the screen."""
    desk.run(["xdotool", "mousemove", str(point[0]), str(point[1]), "click", str(button)])


def screen_offset(desk, site, after):
    """Where the page's client area starts on the screen: the pointer is moved into the page
    and the page says where it saw it."""
    for x, y in ((960, 600), (961, 601), (962, 602)):
        desk.pointer_move(x, y)
        time.sleep(0.2)
    wait_until(lambda: [r for r in site.reports[after:] if r.get("event") == "pointer"],
               10, what="the pointer in the page")
    time.sleep(0.3)
    last = [r for r in site.reports[after:] if r.get("event") == "pointer"][-1]
    return 962 - last["x"], 602 - last["y"]


class Runner:
    """One of the two windows, started on the site's "/" with a private HOME (`home`, a
    PrivateHome) of its own."""

    def __init__(self, name, desk, site, home):
        self.name, self.desk, self.site = name, desk, site
        self.home, self.env = home.home, home.env
        self.proc = None

    def start(self):
        mark = len(self.site.reports)
        if self.name == "bare":
            self.proc = self.desk.launch([BARE, self.site.url], env=self.env)
            self.window = self.desk.wait_for_window("Bare")
        else:
            self.proc = self.desk.launch([EXE], env=self.env)
            self.window = self.desk.wait_for_window("Tevlora")
        if self.desk.is_wayland:
            wait_until(lambda: self.desk.is_maximized(self.window), what="the window maximized")
            self.desk.activate(self.window)
        else:
            self.desk.run(["wmctrl", "-i", "-a", hex(self.window)])
        return mark

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.desk.close(self.window)
            try:
                self.proc.wait(10)
            except Exception:
                stop(self.proc)
        self.proc = None


class Parity(EndToEnd):
    # AT-SPI reads one accessibility bus per process: the classes that read it share a desktop.
    one_desktop = True
    def wait(self, site, predicate, after, timeout=15):
        try:
            return site.wait_for_report(predicate, timeout=timeout, after=after)
        except TimeoutError:
            return None

    def screen_offset(self, desk, site, runner, after):
        return screen_offset(desk, site, after)

    def open_page(self, desk, site, runner, name, **values):
        """Starts the runner on the parity page `name` and waits until it is ready: returns the
        report mark of the start and where the page's points ("ready") are on the screen."""
        site.pages["/"] = page(name, **values)
        mark = runner.start()
        ready = self.wait(site, lambda r: r.get("event") == "ready", mark, 30)
        ox, oy = self.screen_offset(desk, site, runner, mark)
        return mark, {key: (ox + p["x"], oy + p["y"]) for key, p in ready["points"].items()}

    def result(self, site, feature, after, timeout=10):
        found = self.wait(site, lambda r: r.get("event") == "result"
                          and r.get("feature") == feature, after, timeout)
        return (bool(found["ok"]), found.get("detail", "")) if found else (False, "no report")

    # Each feature: open its page in the runner, drive it, return (ok, detail).
    def feature_dnd(self, desk, site, runner):
        mark, at = self.open_page(desk, site, runner, "dnd.html")
        drag(desk, at["item"], at["zone"])
        return self.result(site, "in-page drag and drop", mark)

    def feature_text_in(self, desk, site, runner):
        mark, at = self.open_page(desk, site, runner, "text_in.html")
        source = Helper(desk, [os.path.join(HARNESS, "drag_source.py"), "Text source",
                               "--text", "parity text"], "Text source", (1400, 100))
        try:
            drag(desk, source.centre(desk), at["field"])
            return self.result(site, "text dragged in from another program", mark)
        finally:
            stop(source.proc)

    def feature_link_out(self, desk, site, runner):
        mark, at = self.open_page(desk, site, runner, "link_out.html")
        target = Helper(desk, [os.path.join(HARNESS, "drop_target.py"), "Drop target"],
                        "Drop target", (1400, 500))
        try:
            drag(desk, (at["link"][0] - 60, at["link"][1]), target.centre(desk))
            try:
                wait_until(lambda: any(l.startswith("drop") for l in target.lines), 10,
                           what="the drop")
            except TimeoutError:
                return False, "nothing dropped"
            drops = [l for l in target.lines if l.startswith("drop")]
            return any("/dragged-out-link" in l for l in drops), drops[-1]
        finally:
            stop(target.proc)

    def feature_copy_paste(self, desk, site, runner):
        mark, at = self.open_page(desk, site, runner, "copy_paste.html")

        def focus(field):
            return self.click_until_focused(desk, site, mark, at, field)

        if not focus("source"):
            return False, "the source field never had the focus"
        desk.run(["xdotool", "key", "ctrl+a", "ctrl+c"])
        time.sleep(0.5)
        if not focus("target"):
            return False, "the target field never had the focus"
        desk.run(["xdotool", "key", "ctrl+v"])
        return self.result(site, "copy and paste with the keyboard", mark)

    def feature_validation(self, desk, site, runner):
        mark, at = self.open_page(desk, site, runner, "validation.html")
        click(desk, at["send"])
        return self.result(site, "form validation messages", mark)

    def feature_fullscreen(self, desk, site, runner):
        mark, at = self.open_page(desk, site, runner, "fullscreen.html")
        click(desk, at["full"])
        if not self.wait(site, lambda r: r.get("event") in ("fullscreen-entered", "result"),
                         mark, 10):
            return False, "never entered"
        time.sleep(1.0)
        desk.run(["xdotool", "key", "Escape"])
        return self.result(site, "fullscreen API, enter then Escape", mark)

    def feature_storage(self, desk, site, runner):
        site.pages["/"] = page("storage.html")
        mark = runner.start()
        first = self.wait(site, lambda r: r.get("event") == "storage", mark, 30)
        time.sleep(1.0)
        runner.stop()
        mark = runner.start()
        second = self.wait(site, lambda r: r.get("event") == "storage", mark, 30)
        if not first or not second:
            return False, "no report"
        ok = (first["local"], first["idb"]) == (None, None) and \
            (second["local"], second["idb"]) == ("local-1", "idb-1")
        return ok, f"first {first['local']}/{first['idb']}, then {second['local']}/{second['idb']}"

    def feature_websocket(self, desk, site, runner):
        server = EchoServer()
        try:
            site.pages["/"] = page("websocket.html", WS_PORT=server.port)
            mark = runner.start()
            return self.result(site, "WebSocket to loopback", mark, 20)
        finally:
            server.close()

    def feature_context_menu(self, desk, site, runner):
        mark, at = self.open_page(desk, site, runner, "context_menu.html")
        click(desk, at["link"], button=3)
        heard = self.wait(site, lambda r: r.get("event") == "contextmenu", mark, 5)
        a11y = self.a11y
        try:
            a11y.wait_for(lambda n: n.role == "menu item", timeout=5, what="a menu item")
        except TimeoutError:
            return False, "no menu"
        items = sorted({n.name for n in a11y.find_all(lambda n: n.role == "menu item")})
        desk.run(["xdotool", "key", "Escape"])
        return bool(heard), ", ".join(items)

    def feature_file_input(self, desk, site, runner):
        chosen = os.path.join(runner.home, "chosen.txt")
        with open(chosen, "w") as f:
            f.write("chosen\n")
        mark, at = self.open_page(desk, site, runner, "file_input.html")
        click(desk, at["file"])
        a11y = self.a11y
        try:
            a11y.wait_for(lambda n: n.role == "file chooser", timeout=10, what="the file chooser")
        except TimeoutError:
            return False, "no file chooser"
        time.sleep(1.0)
        # GTK's chooser takes a typed location after Ctrl+L.
        desk.run(["xdotool", "key", "ctrl+l"])
        time.sleep(0.5)
        desk.run(["xdotool", "type", "--delay", "20", chosen])
        time.sleep(0.5)
        desk.run(["xdotool", "key", "Return"])
        return self.result(site, "a file chosen through <input type=file>", mark)

    def click_until_focused(self, desk, site, mark, at, field, point=None):
        """Clicks `field` (at `point`, one of the page's points, when given) until the page
        says it has the keyboard focus."""
        for _ in range(3):
            click(desk, at[point or field])
            if self.wait(site, lambda r: r.get("event") == "focus" and r.get("id") == field,
                         mark, 3):
                return True
        return False

    def feature_select(self, desk, site, runner):
        mark, at = self.open_page(desk, site, runner, "select.html")
        # A click opens the pop-up (a menu of the window's own process); its items are read
        # through AT-SPI, beside the page's own options, and one is chosen with the keyboard,
        # which the pop-up's grab receives.
        a11y = self.a11y
        roles = ("menu item", "table cell", "list item")

        def items():
            return [n.name for n in a11y.find_all(lambda n: n.role in roles
                                                  and n.name in ("alpha", "beta", "gamma"))]

        before = len(items())
        if not self.click_until_focused(desk, site, mark, at, "pick"):
            return False, "the select never had the focus"
        try:
            wait_until(lambda: len(items()) > before, 5, what="the pop-up's items")
        except TimeoutError:
            return False, "no pop-up"
        shown = items()[before:]
        time.sleep(0.5)
        desk.run(["xdotool", "key", "Down", "Down"])
        time.sleep(0.3)
        desk.run(["xdotool", "key", "Return"])
        ok, detail = self.result(site, "<select> pop-ups", mark)
        return ok, f"{detail} (pop-up: {', '.join(shown)})"

    def feature_camera(self, desk, site, runner):
        site.pages["/"] = page("camera.html")
        mark = runner.start()
        return self.result(site, "a camera request (getUserMedia)", mark, 20)

    def feature_date_script(self, desk, site, runner):
        site.pages["/"] = page("date.html")
        mark = runner.start()
        return self.result(site, "<input type=date>: a value from the script, stepped up", mark)

    def date_value(self, site, mark, field, ok):
        """(ok, detail) from the values the page reported for the date input `field`: ok when
        `ok` holds for one of them."""
        found = self.wait(site, lambda r: r.get("event") == "date-value" and r.get("id") == field
                          and ok(r["value"]), mark, 5)
        if found:
            return True, f"{found['kind']}: {found['value']}"
        values = [r["value"] for r in site.reports[mark:]
                  if r.get("event") == "date-value" and r.get("id") == field]
        return False, f"values {values}" if values else "no input or change event"

    def tab_to(self, desk, site, mark, at, field, presses):
        """Gives the page the focus with a click on its blank top and moves it with `presses`
        Tab keys to the date input `field`: a click on the input itself opens the engine's date
        picker, which takes the keys."""
        click(desk, (at["typed"][0], at["typed"][1] - 90))
        time.sleep(0.5)
        for _ in range(presses):
            desk.run(["xdotool", "key", "Tab"])
            time.sleep(0.2)
        return self.wait(site, lambda r: r.get("event") == "focus" and r.get("id") == field,
                         mark, 3)

    def feature_date_typed(self, desk, site, runner):
        mark, at = self.open_page(desk, site, runner, "date.html")
        order = self.wait(site, lambda r: r.get("event") == "date-order", mark)
        if not self.tab_to(desk, site, mark, at, "typed", 1):
            return False, "the date input never had the focus"
        desk.run(["xdotool", "type", "--delay", "120", order["keys"]])
        ok, detail = self.date_value(site, mark, "typed", lambda v: v == "2026-12-17")
        return ok, f"typed {order['keys']} ({'/'.join(order['order'])}): {detail}"

    def feature_date_arrow(self, desk, site, runner):
        mark, at = self.open_page(desk, site, runner, "date.html")
        # Past the three fields of the first input to the first field of the second.
        if not self.tab_to(desk, site, mark, at, "stepped", 4):
            return False, "the date input never had the focus"
        desk.run(["xdotool", "key", "Up"])
        # The first field of 2026-12-17 stepped by one: its year, month or day changes.
        return self.date_value(site, mark, "stepped",
                               lambda v: v in ("2027-12-17", "2026-01-17", "2026-12-18"))

    def feature_date_picker(self, desk, site, runner):
        mark, at = self.open_page(desk, site, runner, "date.html")
        a11y = self.a11y
        if not self.click_until_focused(desk, site, mark, at, "stepped", "stepped_first"):
            return False, "the date input never had the focus"
        try:
            calendar = wait_until(lambda: a11y.find_all(lambda n: n.role == "calendar"), 5,
                                  what="the date picker")[0]
        except TimeoutError:
            return False, "no date picker"
        time.sleep(0.5)
        x, y, width, height = calendar.box()
        # The picker shows the input's month, December 2026, in GTK's calendar (weeks from
        # Sunday): the 24th is in the fourth week's fifth column.
        click(desk, (int(x + width * 0.63), int(y + height * 0.67)))
        return self.date_value(site, mark, "stepped", lambda v: v == "2026-12-24")

    def feature_history(self, desk, site, runner):
        site.pages["/"] = page("history.html")
        mark = runner.start()
        return self.result(site, "history back and forward", mark)

    FEATURES = [
        ("in-page drag and drop", "feature_dnd"),
        ("text dragged in from another program", "feature_text_in"),
        ("a link dragged out into another program", "feature_link_out"),
        ("copy and paste with the keyboard", "feature_copy_paste"),
        ("form validation messages", "feature_validation"),
        ("the context menu appears", "feature_context_menu"),
        ("a file chosen through <input type=file>", "feature_file_input"),
        ("<select> pop-ups", "feature_select"),
        ("fullscreen API, enter then Escape", "feature_fullscreen"),
        ("localStorage and IndexedDB across a restart", "feature_storage"),
        ("WebSocket to loopback", "feature_websocket"),
        ("history back and forward", "feature_history"),
        ("a camera request (getUserMedia)", "feature_camera"),
        ("<input type=date>: a value from the script, stepped up", "feature_date_script"),
        ("<input type=date>: digits typed into its fields", "feature_date_typed"),
        ("<input type=date>: the Up key on a field", "feature_date_arrow"),
        ("<input type=date>: a day chosen in the date picker", "feature_date_picker"),
    ]

    # What does not work even in the bare window on this engine (WebKitGTK 2.50): digits typed
    # into a date input's fields set nothing. Shown in the table; ours is held to it only once
    # the bare window does it.
    NOT_IN_THE_ENGINE = {"<input type=date>: digits typed into its fields"}

    # Features whose outcome the page describes (what the engine offers, how a request ends):
    # the description must be the same in both windows.
    ALIKE = {"a camera request (getUserMedia)"}

    # The features driven through the desktop's pointer alone, which run on Wayland too.
    POINTER_ONLY = {"feature_dnd"}

    def test_what_works_in_a_bare_window_works_in_ours(self):
        only = os.environ.get("TEVLORA_PARITY_ONLY")
        features = [f for f in self.FEATURES if not only or only in f[1]]
        desk = self.desk
        if desk.is_wayland:
            features = [f for f in features if f[1] in self.POINTER_ONLY]
        site = self.admin_site()
        outcomes = {}
        for runner_name in ("bare", "ours"):
            runner = Runner(runner_name, desk, site, self.private_home())
            for feature, method in features:
                try:
                    outcome = getattr(self, method)(desk, site, runner)
                except Exception as error:  # a broken step is a failed feature
                    outcome = (False, f"{type(error).__name__}: {error}")
                finally:
                    runner.stop()
                outcomes[(feature, runner_name)] = outcome
        width = max(len(f) for f, _ in features)
        lines = [f"{'feature':<{width}} | bare | ours",
                 f"{'-' * width}-|------|-----"]
        for feature, _ in features:
            bare, ours = outcomes[(feature, "bare")], outcomes[(feature, "ours")]
            lines.append(f"{feature:<{width}} | {'yes' if bare[0] else 'no':<4} | "
                         f"{'yes' if ours[0] else 'no'}")
        print("\n".join(lines), file=sys.stderr)
        for feature, _ in features:
            bare, ours = outcomes[(feature, "bare")], outcomes[(feature, "ours")]
            print(f"  {feature}: bare {bare[1]!r}; ours {ours[1]!r}", file=sys.stderr)
        lost = [f for f, _ in features
                if outcomes[(f, "bare")][0] and not outcomes[(f, "ours")][0]]
        self.assertEqual(lost, [], "works in the bare window and not in ours")
        unlike = [f for f, _ in features if f in self.ALIKE
                  and outcomes[(f, "bare")][1] != outcomes[(f, "ours")][1]]
        self.assertEqual(unlike, [], "ends otherwise in the bare window than in ours")
        # The check is only worth something if the bare window does the features.
        self.assertEqual([f for f, _ in features if not outcomes[(f, "bare")][0]
                          and f not in self.NOT_IN_THE_ENGINE], [],
                         "features that did not work even in the bare window")


class HistoryKeys(EndToEnd):
    """The main window has no address bar: Alt+Left and Alt+Right, and the mouse's back and
    forward buttons, move in its history."""

    x11 = True

    def test_keys_and_mouse_buttons_move_in_the_history(self):
        desk = self.desktop()
        site = self.admin_site()
        site.pages["/"] = page("history_keys.html")
        runner = Runner("ours", desk, site, self.private_home())
        self.addCleanup(runner.stop)
        mark = runner.start()
        site.wait_for_report(lambda r: r.get("event") == "ready", after=mark)
        desk.run(["xdotool", "mousemove", "960", "600"])
        time.sleep(0.5)
        moves = [["key", "alt+Left"], ["key", "alt+Left"], ["key", "alt+Right"],
                 ["click", "8"], ["click", "9"], ["click", "9"]]
        for move in moves:
            desk.run(["xdotool", *move])
            time.sleep(0.5)
        wait_until(lambda: len([r for r in site.reports[mark:]
                                if r.get("event") == "popstate"]) >= 6,
                   10, what="six moves")
        seen = [r["n"] for r in site.reports[mark:] if r.get("event") == "popstate"]
        # 2 → 1 → start (no state) → 1 → start → 1 → 2
        self.assertEqual(seen, [1, None, 1, None, 1, 2])


class ContextMenuItems(EndToEnd):
    """A release build's window has the developer extras off, so its context menu has no
    inspector entry and holds what the bare window's holds. A window entry that turns them off
    gives the web view a release build's settings; one that turns them on shows the entry, so
    the check can see it."""

    one_desktop = True
    x11 = True

    def menu_items(self, site, argv, title, env):
        desk = self.desk
        mark = len(site.reports)
        with running(desk, argv, env):
            window = desk.wait_for_window(title)
            desk.run(["wmctrl", "-i", "-a", hex(window)])
            ready = site.wait_for_report(lambda r: r.get("event") == "ready", after=mark,
                                         timeout=30)
            ox, oy = screen_offset(desk, site, mark)
            link = ready["points"]["link"]
            click(desk, (ox + link["x"], oy + link["y"]), button=3)
            self.a11y.wait_for(lambda n: n.role == "menu item", timeout=10, what="a menu item")
            time.sleep(0.5)
            items = sorted({n.name for n in self.a11y.find_all(lambda n: n.role == "menu item")})
            desk.run(["xdotool", "key", "Escape"])
            desk.close(window)
            return items

    def test_without_developer_extras_the_menu_is_the_bare_windows(self):
        site = self.admin_site()
        site.pages["/"] = page("context_menu.html")
        env = self.private_home().env
        bare = self.menu_items(site, [BARE, site.url], "Bare", env)
        menus = {}
        for devtools in ("off", "on"):
            menus[devtools] = self.menu_items(
                site, [WITH_ENTRY], "Tevlora",
                dict(env, TEVLORA_TEST_MAIN_URL=site.url, TEVLORA_TEST_DEVTOOLS=devtools))
        print(f"bare: {bare}\ndevtools off: {menus['off']}\ndevtools on: {menus['on']}",
              file=sys.stderr)
        self.assertNotIn(INSPECTOR_ITEM, menus["off"])
        self.assertEqual(menus["off"], bare)
        self.assertIn(INSPECTOR_ITEM, menus["on"])


if __name__ == "__main__":
    main(hang_report_after=880)
