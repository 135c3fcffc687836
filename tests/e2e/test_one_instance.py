"""One program, one window: a second start on the same user and data folder hands over to the
running instance and ends, on the desktop that TEVLORA_DESKTOP names.

The administration site's stand-in serves a page that counts its loads in localStorage and in
IndexedDB and reports both counts once the IndexedDB transaction is complete. Each case uses a
HOME and data folder of its own. The program's windows and dialogs are read through the
accessibility tree on both desktops (X11 also through wmctrl); that the running instance was
brought to the front is read from the window manager on X11 (the window, minimized beforehand,
is shown and active again) and from the program's Wayland protocol log on Wayland (the window
asked the compositor for activation).
"""

import json
import os
import re
import signal
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness.admin_site import AdminSite  # noqa: E402
from harness.e2e import EXE, EndToEnd, main, update_host  # noqa: E402
from harness.processes import alive, process_tree  # noqa: E402
from harness.update_host import Answer  # noqa: E402
from harness.waiting import wait_until  # noqa: E402

MAIN_TITLE = "Tevlora"
PROMPT_TITLE = "Tevlora · 软件更新"
NOT_RESPONDING = "Tevlora 已在运行，但没有响应。"
IN_USE = "Tevlora 已在运行（可能在另一个桌面会话中）"
# How long a second start waits for the running instance's answer (the shell's bound).
PRESENT_BOUND = 5.0
# A second start that hands over ends before it would have given up waiting for the answer.
HAND_OVER_LIMIT = PRESENT_BOUND

# Counts its loads in localStorage and IndexedDB and reports both counts ("counted").
COUNTER_PAGE = open(os.path.join(os.path.dirname(__file__), "..", "pages", "load_counter.html"),
                    encoding="utf-8").read()

# What a GTK window sends the compositor when it asks to be activated.
ACTIVATION = re.compile(r"-> (xdg_activation_v1@\d+\.activate|gtk_surface1@\d+\.present"
                        r"|xdg_activation_token_v1@\d+\.commit)\(")


def manifest(version):
    return Answer(body=json.dumps({"version": version}).encode())


def engine_processes(pid):
    """The engine's processes under the program `pid` (its web and network processes)."""
    return [p for p in process_tree(pid) if p != pid]


class OneInstance(EndToEnd):
    # A process reads one accessibility bus: the class's tests share one desktop.
    one_desktop = True

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.host = cls.enterClassContext(update_host())
        cls.site = cls.enterClassContext(AdminSite(cls.port))
        cls.site.pages["/"] = COUNTER_PAGE

    def setUp(self):
        self.host.clear()
        self.host.answer("/latest.json", manifest("0.1.3"))
        self.home = self.private_home()

    # -- helpers -----------------------------------------------------------------------------
    def start(self, env=None):
        return self.launch(self.desk, [EXE], env=dict(self.home.env, **(env or {})))

    def counted(self, storage, after):
        """The counter page's report of load `storage`, from report index `after` on."""
        report = self.site.wait_for_report(lambda r: r.get("event") == "counted", after=after,
                                           what=f"the count of load {storage}")
        self.assertEqual((report["storage"], report["indexeddb"]), (storage, storage), report)
        return report

    def windows_of(self, title):
        return [w for w, t in self.desk.client_windows() if t == title]

    def application(self, proc):
        """The program `proc`'s node in the accessibility tree, found by its process id alone:
        a stopped program must not be asked anything, or the reading waits for it."""
        def find():
            for application in self.a11y.desktop().children():
                try:
                    if application.accessible.get_process_id() == proc.pid:
                        return application
                except Exception:  # a program that ended while the tree was read
                    continue
            return None
        return wait_until(find, 30, 0.2, what=f"the program {proc.pid} in the accessibility tree")

    def shown_by(self, proc):
        """The roles of the top-level windows that `proc` shows, and the texts of its labels."""
        roles, texts = [], []
        for top in self.application(proc).children():
            roles.append(top.role)
            texts.extend(n.name for n in top.walk() if n.role == "label" and n.name)
        return roles, texts

    def wait_for_message(self, proc, text):
        """Waits until `proc` shows one message dialog, and nothing else, saying `text`; gives
        the dialog's node."""
        def shown():
            roles, texts = self.shown_by(proc)
            return roles in (["alert"], ["dialog"]) and any(text in t for t in texts)
        wait_until(shown, 30, 0.2, what=f"a message saying {text!r}",
                   seen=lambda: self.shown_by(proc))
        return self.application(proc).children()[0]

    def press_ok(self, dialog):
        button = next(n for n in dialog.walk() if n.role == "push button")
        self.assertTrue(button.accessible.do_action(0), "the button's click action failed")

    def hand_over(self, env=None):
        """A second start: it must end with status 0 within the limit, showing nothing.
        Gives how long it took."""
        started = time.monotonic()
        second = self.start(env)
        self.assertEqual(second.wait(HAND_OVER_LIMIT + 10), 0, second.stderr.read())
        took = time.monotonic() - started
        self.assertLess(took, HAND_OVER_LIMIT)
        self.assertEqual(second.stderr.read(), "")
        return took

    def double_start(self):
        """Two starts 0.3 s apart, as a double click on a launcher gives. Whichever asks the
        session bus first is the instance; the other must hand over to it, ending with status
        0 and showing nothing. Gives the instance's run."""
        runs = [self.start()]
        time.sleep(0.3)
        runs.append(self.start())
        ended = wait_until(lambda: [r for r in runs if r.poll() is not None], HAND_OVER_LIMIT + 10,
                           what="one of the two starts to end")
        self.assertEqual(len(ended), 1, "both starts ended")
        self.assertEqual(ended[0].returncode, 0, ended[0].stderr.read())
        self.assertEqual(ended[0].stderr.read(), "")
        return next(r for r in runs if r is not ended[0])

    def put_away(self, window):
        """Takes the window out of the user's way before a second start: minimized on X11.
        Gives what `presented` compares with."""
        if self.desk.is_wayland:
            return None
        self.desk.run(["xdotool", "windowminimize", "--sync", str(window)])
        wait_until(lambda: "_NET_WM_STATE_HIDDEN" in self.desk.net_wm_state(window), 10,
                   what="the window to be minimized")
        return None

    def activations(self, proc):
        return sum(1 for line in list(proc.protocol) if ACTIVATION.search(line))

    def assert_presented(self, first, window, activations_before):
        """The running instance brought `window` to the front for the second start."""
        if self.desk.is_wayland:
            wait_until(lambda: self.activations(first) > activations_before, 10,
                       what="the window's request for activation",
                       seen=lambda: [line for line in first.protocol if "activation" in line
                                     or "gtk_surface" in line][-5:])
            asked = [line.strip() for line in first.protocol if ACTIVATION.search(line)]
            print("asked the compositor:", asked[-1].split("-> ", 1)[-1], file=sys.stderr)
            return

        def shown_and_active():
            active = self.desk.run(["xprop", "-root", "_NET_ACTIVE_WINDOW"], check=False)
            return ("_NET_WM_STATE_HIDDEN" not in self.desk.net_wm_state(window)
                    and active.strip().endswith(hex(window)))
        wait_until(shown_and_active, 10, what="the window shown and active again",
                   seen=lambda: self.desk.net_wm_state(window))

    # -- tests -------------------------------------------------------------------------------
    def test_two_starts_give_one_window_and_every_ending_keeps_the_counts(self):
        # Each round: a start, a second start 0.3 s later (a double click), one window; then
        # the instance ends in one of the ways a session ends it. The next round's start finds
        # every count kept.
        endings = [("closed", None), ("SIGTERM", signal.SIGTERM), ("SIGINT", signal.SIGINT),
                   ("SIGHUP", signal.SIGHUP)]
        for load, (name, sig) in enumerate(endings, start=1):
            with self.subTest(ending=name):
                self.host.clear()
                seen = len(self.site.reports)
                first = self.double_start()
                window = self.desk.wait_for_window(MAIN_TITLE)
                self.counted(load, seen)
                self.assertEqual(len(self.windows_of(MAIN_TITLE)), 1, self.desk.titles())
                # The second start asked the update host nothing.
                self.assertEqual([r.target for r in self.host.requests()], ["/latest.json"])
                engine = engine_processes(first.pid)
                if sig is None:
                    self.desk.close(window)
                    self.assertEqual(first.wait(15), 0)
                else:
                    os.kill(first.pid, sig)
                    self.assertEqual(first.wait(15), -sig)
                # The engine writes out what it holds once the program has gone.
                wait_until(lambda: not any(alive(p) for p in engine), 20, 0.05,
                           what="the engine's processes to end")
        seen = len(self.site.reports)
        last = self.start()
        window = self.desk.wait_for_window(MAIN_TITLE)
        self.counted(len(endings) + 1, seen)
        self.desk.close(window)
        self.assertEqual(last.wait(15), 0)

    def test_a_second_start_presents_the_running_main_window(self):
        seen = len(self.site.reports)
        first = self.start()
        window = self.desk.wait_for_window(MAIN_TITLE)
        self.counted(1, seen)
        self.put_away(window)
        before = self.activations(first) if self.desk.is_wayland else 0
        took = self.hand_over()
        print(f"hand-over took {took * 1000:.0f} ms", file=sys.stderr)
        self.assert_presented(first, window, before)
        self.assertEqual(len(self.windows_of(MAIN_TITLE)), 1, self.desk.titles())
        self.desk.close(window)
        self.assertEqual(first.wait(15), 0)

    def test_a_second_start_while_the_upgrade_prompt_shows_presents_the_prompt(self):
        self.host.answer("/latest.json", manifest("0.1.4"))
        first = self.start()
        prompt = self.desk.wait_for_window(PROMPT_TITLE)
        self.put_away(prompt)
        before = self.activations(first) if self.desk.is_wayland else 0
        self.hand_over()
        self.assert_presented(first, prompt, before)
        self.assertEqual(self.desk.titles(), [PROMPT_TITLE])
        self.assertEqual([r.target for r in self.host.requests()], ["/latest.json"])
        self.desk.close(prompt)
        self.assertEqual(first.wait(15), 0)

    def test_a_second_start_while_the_first_is_still_checking(self):
        # The update host answers after 4 s: the first start is at its gate, with no window.
        self.host.answer("/latest.json", Answer(body=b'{"version": "0.1.3"}', delay=4.0))
        first = self.start()
        wait_until(lambda: self.host.requests(), 10, what="the first start's update check")
        self.hand_over()
        self.assertEqual(self.windows_of(MAIN_TITLE), [])
        window = self.desk.wait_for_window(MAIN_TITLE)
        self.assertEqual(len(self.windows_of(MAIN_TITLE)), 1, self.desk.titles())
        self.assertEqual([r.target for r in self.host.requests()], ["/latest.json"])
        self.desk.close(window)
        self.assertEqual(first.wait(15), 0)

    def test_a_killed_first_instance_never_blocks_the_next_start(self):
        # With the session bus, its name goes with the process; without one (a bus address
        # that leads nowhere), the data folder's lock does. A program without a session bus has
        # no accessibility bus on Wayland, where windows are read through it: X11 only.
        cases = {"session bus": None,
                 "no session bus": {"DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent/bus"}}
        load = 0
        for name, env in cases.items():
            if env and self.desk.is_wayland:
                continue
            with self.subTest(name):
                seen = len(self.site.reports)
                first = self.start(env)
                self.desk.wait_for_window(MAIN_TITLE)
                load += 1
                self.counted(load, seen)
                os.kill(first.pid, signal.SIGKILL)
                self.assertEqual(first.wait(15), -signal.SIGKILL)

                seen = len(self.site.reports)
                next_start = self.start(env)
                window = self.desk.wait_for_window(MAIN_TITLE)
                load += 1
                self.counted(load, seen)
                self.assertEqual(len(self.windows_of(MAIN_TITLE)), 1, self.desk.titles())
                self.desk.close(window)
                self.assertEqual(next_start.wait(15), 0)

    def test_without_a_session_bus_a_second_start_is_turned_away(self):
        # Without a bus nothing carries a hand-over: the second start finds the folder's lock
        # held, says so, and ends with status 1 once the message is closed. X11 only (above).
        if self.desk.is_wayland:
            self.skipTest("no accessibility bus without a session bus on Wayland")
        env = {"DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent/bus"}
        first = self.start(env)
        window = self.desk.wait_for_window(MAIN_TITLE)
        second = self.start(env)
        message = self.wait_for_message(second, IN_USE)
        self.press_ok(message)
        self.assertEqual(second.wait(15), 1)
        self.assertEqual(len(self.windows_of(MAIN_TITLE)), 1, self.desk.titles())
        self.desk.close(window)
        self.assertEqual(first.wait(15), 0)

    def test_a_stopped_first_instance_gives_the_bounded_wait_and_the_message(self):
        first = self.start()
        window = self.desk.wait_for_window(MAIN_TITLE)
        os.kill(first.pid, signal.SIGSTOP)
        try:
            started = time.monotonic()
            second = self.start()
            # Nothing reads the stopped program's windows from here on: that would wait for it.
            message = self.wait_for_message(second, NOT_RESPONDING)
            waited = time.monotonic() - started
            print(f"the message came after {waited:.1f} s", file=sys.stderr)
            self.assertGreaterEqual(waited, PRESENT_BOUND)
            self.assertLess(waited, PRESENT_BOUND + 5)
            self.assertIsNone(second.poll())
            self.press_ok(message)
            self.assertEqual(second.wait(15), 1)
            self.assertEqual(second.stderr.read(), "")
        finally:
            os.kill(first.pid, signal.SIGCONT)
        self.assertEqual(len(self.windows_of(MAIN_TITLE)), 1, self.desk.titles())
        self.desk.close(window)
        self.assertEqual(first.wait(15), 0)


if __name__ == "__main__":
    main()
