"""Window events in a real WebKitGTK window: a local page in "main" listens for the shell's
window events and hears, in order, its window being resized and moved with wmctrl, losing and
regaining the focus, files dropped on it from another program, and its close request; another
window's end reaches it as "destroyed". The page never gets a browser drop of its own. The
administration site in "main" cannot listen, and hears nothing.

The program under test is the real start-up with the product definition, with the window
addresses of tests/programs/bridge_pages.cpp. The probe page (tests/pages/bridge/window_events.*)
reports every event to the loopback stand-in of the administration site. Files are dragged from
tests/harness/drag_source.py with the desktop's pointer.

Dropped files reach the page on the desktop that TEVLORA_DESKTOP names (Xvfb with openbox, or
headless mutter on Wayland); the rest moves windows with wmctrl, which only X11 allows.
"""

import os
import re
import signal
import sys
import tempfile
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness.desktop import stop  # noqa: E402
from harness.e2e import ARTIFACTS, EndToEnd, main, program  # noqa: E402
from harness.waiting import wait_until  # noqa: E402

PROGRAM = program("tevlora_bridge_pages")
HERE = os.path.dirname(__file__)
PROBE = open(os.path.join(HERE, "..", "pages", "bridge", "window_events.js")).read()
DRAG_SOURCE = os.path.join(HERE, "..", "harness", "drag_source.py")
SYSTEM_PYTHON = "/usr/bin/python3"  # the one with GTK

REMOTE_PAGE = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Window events probe (remote)</title>
<style>html,body{margin:0;height:100%}</style></head>
<body><div style="height:100%">remote page</div><script>PROBE</script></body></html>
""".replace("PROBE", PROBE)

NAMES = ["resized", "moved", "focus-gained", "focus-lost", "close-requested", "destroyed",
         "scale-factor-changed", "theme-changed", "drag-enter", "drag-over", "drag-drop",
         "drag-leave"]


class DragSource:
    """The drag source program, with the lines it prints; the test's clean-up ends it."""

    def __init__(self, test, desk, title, uris):
        self.lines = []
        self.proc = test.launch(desk, [SYSTEM_PYTHON, DRAG_SOURCE, title, *uris])
        threading.Thread(target=self._read, daemon=True).start()
        self.window = desk.wait_for_window(title)

    def _read(self):
        for line in self.proc.stdout:
            self.lines.append(line.strip())


def stop_all(proc):
    """Ends the program and whatever of its engine's processes outlive it, so that none holds a
    request to the site open."""
    stop(proc)
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def client_origin(desk, window_id):
    """The absolute position of a window's content area, as xwininfo says."""
    out = desk.run(["xwininfo", "-id", hex(window_id)])
    return (int(re.search(r"Absolute upper-left X:\s+(-?\d+)", out).group(1)),
            int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", out).group(1)))


def glide(desk, start, end, step=15, pause=0.03):
    """Moves the pointer from `start` to `end` in steps of at most `step` pixels, as a hand
    would: a Wayland compositor passes on a jump of the pointer, not the way it went."""
    count = max(1, max(abs(end[0] - start[0]), abs(end[1] - start[1])) // step)
    for i in range(1, count + 1):
        desk.pointer_move(start[0] + (end[0] - start[0]) * i // count,
                          start[1] + (end[1] - start[1]) * i // count)
        time.sleep(pause)


def drag(desk, start, end, via=None, step=15):
    """Presses the main button at `start`, moves in steps of at most `step` pixels (by way of
    `via`, when given) to `end`, and releases it there."""
    desk.pointer_move(*start)
    time.sleep(0.3)
    desk.pointer_button(True)
    time.sleep(0.2)
    for leg_start, leg_end in ([(start, via), (via, end)] if via else [(start, end)]):
        glide(desk, leg_start, leg_end, step)
    # A few small moves over the target, then a rest, as a hand would.
    for dx in (1, 2, 3, 0):
        desk.pointer_move(end[0] + dx, end[1])
        time.sleep(0.1)
    time.sleep(0.3)
    desk.pointer_button(False)
    # The hand moves on a little: mutter finishes a drop at the pointer's next event (and,
    # headless, only some 20 s later).
    time.sleep(0.3)
    for dy in (1, 2, 3):
        desk.pointer_move(end[0], end[1] + dy)
        time.sleep(0.1)


def find_with_pointer(desk, source):
    """The screen point of the middle of the drag source's area (300 x 200), found by sweeping
    the pointer over the screen until the source reports it: a Wayland desktop does not say
    where a window is. The point is checked by what the source reports there."""
    def motions(mark):
        return [tuple(int(v) for v in line.split()[1:3]) for line in source.lines[mark:]
                if line.startswith("motion")]

    width, height = desk.size
    for y in range(150, height, 100):
        mark = len(source.lines)
        desk.pointer_move(0, y)
        glide(desk, (0, y), (width - 1, y), step=40, pause=0)
        time.sleep(0.3)
        if motions(mark):
            break
    else:
        raise AssertionError(f"the pointer found no drag source window: {source.lines}")
    desk.pointer_move(0, y)
    time.sleep(0.2)
    for x in range(10, width, 10):
        mark = len(source.lines)
        desk.pointer_move(x, y)
        time.sleep(0.05)
        if motions(mark):
            break
    time.sleep(0.3)
    seen = motions(0)[-1]
    middle = (x - seen[0] + 150, y - seen[1] + 100)
    glide(desk, (x, y), middle, step=5)
    time.sleep(0.5)
    last = motions(0)[-1]
    assert abs(last[0] - 150) <= 2 and abs(last[1] - 100) <= 2, (middle, last)
    return middle


class WindowEvents(EndToEnd):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.report_url = f"http://127.0.0.1:{cls.port}/report"
        cls.folder = cls.enterClassContext(tempfile.TemporaryDirectory(prefix="tevlora-drop-"))
        # A name that needs decoding: a space, a percent sign and a non-ASCII letter.
        cls.dropped = os.path.join(cls.folder, "order 7 – 100% š.txt")
        with open(cls.dropped, "w") as file:
            file.write("order 7\n")
        cls.uris = ["file://" + urllib.parse.quote(cls.dropped),
                    "https://tevlora.example/not-a-file"]

    def site(self):
        site = self.admin_site()
        site.pages["/window-events"] = REMOTE_PAGE
        return site

    @staticmethod
    def events(site):
        return [(r["name"], r["payload"]) for r in sorted(
            (r for r in site.reports if r.get("event") == "window-event"),
            key=lambda r: r["sequence"])]

    def wait_for_event(self, site, name, payload=None, after=0, timeout=20):
        """The first `name` event (with `payload`, when given) from the `after`-th on."""
        def seen():
            return [p for n, p in self.events(site)[after:] if n == name
                    and (payload is None or p == payload)]
        return wait_until(seen, timeout, what=f"{name} {payload or ''}")[0]

    def assertInOrder(self, events, expected):
        """`expected` names appear in `events` in this order (others may come between)."""
        position = 0
        for name, _ in events:
            if position < len(expected) and name == expected[position]:
                position += 1
        self.assertEqual(position, len(expected),
                         f"expected {expected} in order in {[n for n, _ in events]}")

    def placed_source(self, desk, arguments, what):
        """A drag source (with drag_source.py's `arguments`) moved to the right of the screen,
        once it is there: (the source, the middle of its area on the screen)."""
        source = DragSource(self, desk, "Drag source", arguments)
        desk.run(["wmctrl", "-i", "-r", hex(source.window), "-e", "0,1400,100,300,200"])
        origin = wait_until(lambda: client_origin(desk, source.window)[0] > 1300
                            and client_origin(desk, source.window), what=what)
        return source, (origin[0] + 150, origin[1] + 100)

    def test_local_page_in_main_hears_its_window(self):
        desk = self.desktop(x11=True)
        site = self.site()
        local = "weft://localhost/window_events.html#" + urllib.parse.urlencode(
            {"report": self.report_url})
        proc = self.launch(desk, [PROGRAM], env={
            "TEVLORA_TEST_MAIN_URL": local,
            "TEVLORA_TEST_OTHER_URL": f"http://127.0.0.1:{self.port}/"})
        self.addCleanup(stop_all, proc)
        window = desk.wait_for_window("Tevlora")
        other = desk.wait_for_window("Tevlora other")
        listening = site.wait_for_report(lambda r: r.get("event") == "listening")
        for name in NAMES:
            self.assertTrue(listening["outcomes"]["weft://" + name]["ok"],
                            listening["outcomes"])

        # Another window ends: the page hears it by its label.
        desk.close(other)
        self.wait_for_event(site, "weft://destroyed", {"label": "other"})

        # Restored, then resized and moved by the window manager.
        desk.restore(window)
        self.wait_for_event(site, "weft://resized", {"width": 1280, "height": 800})
        desk.run(["wmctrl", "-i", "-r", hex(window), "-e", "0,40,60,1100,700"])
        self.wait_for_event(site, "weft://resized", {"width": 1100, "height": 700})
        # The last position the page heard is where the window is.
        def moved_there():
            moved = [p for n, p in self.events(site) if n == "weft://moved"]
            x, y = client_origin(desk, window)
            return moved and moved[-1] == {"x": x, "y": y} and x < 200 and (x, y)
        origin = wait_until(moved_there, what="the move to be reported")

        # The focus goes to another program's window and comes back.
        desk.run(["wmctrl", "-i", "-a", hex(window)])
        wait_until(lambda: desk.run(["xdotool", "getactivewindow"]).strip()
                   == str(window), what="the window to be active")
        time.sleep(0.5)
        mark = len(self.events(site))
        source = DragSource(self, desk, "Drag source", self.uris)
        desk.run(["wmctrl", "-i", "-r", hex(source.window), "-e", "0,1400,100,300,200"])
        self.wait_for_event(site, "weft://focus-lost", after=mark)
        mark = len(self.events(site))
        desk.run(["wmctrl", "-i", "-a", hex(window)])
        self.wait_for_event(site, "weft://focus-gained", after=mark)

        # A file dragged from that program onto the page.
        source_origin = wait_until(
            lambda: client_origin(desk, source.window)[0] > 1300
            and client_origin(desk, source.window), what="the drag source in place")
        target = (origin[0] + 500, origin[1] + 350)
        grip = (source_origin[0] + 150, source_origin[1] + 100)
        # Over the page and back: the drag enters and leaves, and nothing is dropped.
        mark = len(self.events(site))
        drag(desk, grip, grip, via=target, step=40)
        self.wait_for_event(site, "weft://drag-leave", after=mark)
        self.assertInOrder(self.events(site)[mark:],
                           ["weft://drag-enter", "weft://drag-leave"])
        self.assertNotIn("weft://drag-drop", [n for n, _ in self.events(site)])
        # (A refused drag ends with its icon flying back to the source.)
        wait_until(lambda: "drag-end 0" in source.lines, what="the first drag's end")
        time.sleep(1.0)
        # Then onto the page, and dropped there.
        mark = len(self.events(site))
        drag(desk, grip, target, step=40)
        dropped = self.wait_for_event(site, "weft://drag-drop", after=mark)
        desk.screenshot(os.path.join(ARTIFACTS, "window_events_drop.png"))
        self.assertEqual(dropped["paths"], [self.dropped])
        self.assertEqual(dropped["position"], {"x": target[0] - origin[0],
                                               "y": target[1] - origin[1]})
        # The first drag was refused at its end, over its own window; this one was
        # accepted as a copy.
        wait_until(lambda: len([l for l in source.lines if l.startswith("drag-end")]) == 2,
                   what="the drag source's end")
        self.assertEqual([l for l in source.lines if l.startswith("drag-end")],
                         ["drag-end 0", "drag-end 2"])

        # Closing the window: its page hears the request, and the window still closes.
        desk.close(window)
        self.assertEqual(proc.wait(15), 0)
        self.wait_for_event(site, "weft://close-requested")

        events = self.events(site)
        print("window events:", [n for n, _ in events], file=sys.stderr)
        self.assertInOrder(events, [
            "weft://destroyed", "weft://resized", "weft://resized", "weft://focus-lost",
            "weft://focus-gained", "weft://drag-enter", "weft://drag-leave",
            "weft://drag-enter", "weft://drag-drop", "weft://close-requested"])
        entered = [p for n, p in events if n == "weft://drag-enter"]
        self.assertEqual([p["paths"] for p in entered], [[self.dropped]] * 2)
        self.assertEqual([n for n, _ in events].count("weft://drag-leave"), 1)
        # Nothing is sent twice in a row, and the drag's motion stays bounded.
        for name in ("weft://resized", "weft://moved"):
            values = [p for n, p in events if n == name]
            self.assertTrue(all(a != b for a, b in zip(values, values[1:])), values)
        over = [p for n, p in events if n == "weft://drag-over"]
        self.assertLess(len(over), 80, over)

        # The page itself never got a drop, nor a drag.
        self.assertEqual([r for r in site.reports
                          if r.get("event", "").startswith("dom-")], [])

    def test_files_dropped_from_another_program_reach_the_page_with_their_paths(self):
        desk = self.desktop()
        site = self.site()
        a11y = self.a11y
        local = "weft://localhost/window_events.html#" + urllib.parse.urlencode(
            {"report": self.report_url})
        proc = self.launch(desk, [PROGRAM], env={"TEVLORA_TEST_MAIN_URL": local})
        self.addCleanup(stop_all, proc)
        window = desk.wait_for_window("Tevlora")
        site.wait_for_report(lambda r: r.get("event") == "listening")
        wait_until(lambda: desk.is_maximized(window), what="the window to be maximized")
        page = a11y.wait_for(lambda n: n.role == "document web"
                             and n.name == "Window events probe (local)",
                             what="the page")
        page_x, page_y, page_width, page_height = page.box()

        source = DragSource(self, desk, "Drag source", self.uris)
        grip = find_with_pointer(desk, source)
        # A point of the page well away from the source's window.
        target = (page_x + (page_width // 5 if grip[0] > page_width // 2
                            else page_width * 4 // 5), page_y + page_height // 2)
        mark = len(self.events(site))
        drag(desk, grip, target)
        try:
            dropped = self.wait_for_event(site, "weft://drag-drop", after=mark)
        except TimeoutError:
            self.fail(f"no drop; the page heard {[n for n, _ in self.events(site)]}, "
                      f"the source said {[l for l in source.lines if 'motion' not in l]}")
        desk.screenshot(desk.artifact(ARTIFACTS, "files_dropped"))
        self.assertEqual(dropped["paths"], [self.dropped])
        self.assertEqual(dropped["position"], {"x": target[0] - page_x,
                                               "y": target[1] - page_y})
        entered = self.wait_for_event(site, "weft://drag-enter", after=mark)
        self.assertEqual(entered["paths"], [self.dropped])
        # The source's drag was taken as a copy.
        wait_until(lambda: any(l.startswith("drag-end") for l in source.lines),
                   what="the drag source's end")
        self.assertIn("drag-end 2", source.lines)
        stop(source.proc)
        source = None

        # Restored by the user, the window's content area is its default size.
        mark = len(self.events(site))
        desk.restore_size(window)
        self.wait_for_event(site, "weft://resized", {"width": 1280, "height": 800},
                            after=mark)

        desk.close(window)
        self.assertEqual(proc.wait(15), 0)
        self.wait_for_event(site, "weft://close-requested")
        self.assertEqual([r for r in site.reports
                          if r.get("event", "").startswith("dom-")], [])

    def test_administration_site_in_main_hears_nothing(self):
        desk = self.desktop(x11=True)
        site = self.site()
        proc = self.launch(desk, [PROGRAM], env={
            "TEVLORA_TEST_MAIN_URL": f"http://127.0.0.1:{self.port}/window-events"})
        self.addCleanup(stop_all, proc)
        window = desk.wait_for_window("Tevlora")
        listening = site.wait_for_report(lambda r: r.get("event") == "listening")
        for name in NAMES:
            self.assertEqual(listening["outcomes"]["weft://" + name], {
                "ok": False, "error": "Command plugin:event|listen not allowed by ACL"})

        desk.restore(window)
        desk.run(["wmctrl", "-i", "-r", hex(window), "-e", "0,40,60,1100,700"])
        origin = wait_until(lambda: client_origin(desk, window)[0] < 200
                            and client_origin(desk, window), what="the move")
        source, grip = self.placed_source(desk, self.uris, "the drag source in place")
        drag(desk, grip, (origin[0] + 500, origin[1] + 350))
        # Nothing in the window hears of dropped files, so the shell refused them: the
        # drag ended with no action taken, and the site heard of none of it.
        wait_until(lambda: any(line.startswith("drag-end") for line in source.lines),
                   what="the drag source's end")
        self.assertIn("drag-end 0", source.lines)
        stop(source.proc)
        # Files offered with text, as file managers do, are files all the same.
        source, grip = self.placed_source(desk, ["--text", "order 7", *self.uris],
                                          "the second source in place")
        drag(desk, grip, (origin[0] + 500, origin[1] + 350))
        wait_until(lambda: any(line.startswith("drag-end") for line in source.lines),
                   what="the second drag's end")
        self.assertIn("drag-end 0", source.lines)
        desk.close(window)
        self.assertEqual(proc.wait(15), 0)
        time.sleep(1.0)
        self.assertEqual([r for r in site.reports if r.get("event") != "listening"], [])


if __name__ == "__main__":
    # A hang shows where it is before CTest's timeout ends the test.
    main(hang_report_after=280)
