"""The update gate of the real program, on the desktop that TEVLORA_DESKTOP names (Xvfb and
openbox, or headless mutter on Wayland), against the loopback HTTPS update host on the build's
compiled-in update port.

A published version that does not rank above the running one (0.1.3), and every failed check,
open the main window; a newer one puts up the compulsory-upgrade prompt instead. The dialogs'
texts and buttons are read from the accessibility tree (AT-SPI) and their buttons pressed
through it; the default browser is a recording URL handler registered in the session's private
XDG folders.
"""

import json
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness.admin_site import AdminSite  # noqa: E402
from harness.desktop import stop  # noqa: E402
from harness.e2e import ARTIFACTS, EXE, EndToEnd, main, update_host  # noqa: E402
from harness.update_host import Answer  # noqa: E402
from harness.url_handler import DESKTOP_ID, UrlHandler  # noqa: E402
from harness.waiting import wait_until  # noqa: E402

TITLE = "Tevlora · 软件更新"
BUTTON = "立即升级"
MAIN_TITLE = "Tevlora"
PROMPT_HEAD = ("发现新版 v0.1.4-beta.1（当前 v0.1.3），升级后才能继续使用。\n\n"
               "点击「立即升级」将退出Tevlora并打开下载页面。下载完成后，请运行安装包。")


def manifest(version, notes=None, with_notes=True):
    record = {"version": version}
    if with_notes:
        record["notes"] = notes
    return Answer(body=json.dumps(record, ensure_ascii=False).encode("utf-8"))


def system_https_handlers():
    """Desktop ids of the system's applications that declare themselves https handlers."""
    ids = []
    dirs = os.environ.get("XDG_DATA_DIRS") or "/usr/local/share:/usr/share"
    for base in dirs.split(":"):
        folder = os.path.join(base, "applications")
        if not os.path.isdir(folder):
            continue
        for name in sorted(os.listdir(folder)):
            if not name.endswith(".desktop"):
                continue
            try:
                with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
                    if "x-scheme-handler/https" in f.read():
                        ids.append(name)
            except OSError:
                continue
    return ids


class UpgradeGate(EndToEnd):
    # One desktop for the whole class: a process reads one accessibility bus.
    one_desktop = True

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.address = (f"https://{cls.settings['update_host']}/pelvax.exe?v=0.1.4-beta.1")
        cls.host = cls.enterClassContext(update_host())
        cls.site = cls.enterClassContext(AdminSite(cls.port))

    def setUp(self):
        self.host.clear()
        self.proc = None
        # No default browser unless a test registers one, and nothing recorded yet.
        for path in (os.path.join(self.desk.env["XDG_CONFIG_HOME"], "mimeapps.list"),
                     os.path.join(self.desk.env["XDG_DATA_HOME"], "applications", DESKTOP_ID),
                     os.path.join(self.desk.home, "opened-urls.txt")):
            if os.path.exists(path):
                os.remove(path)
        blocked = system_https_handlers()
        if blocked:
            os.makedirs(self.desk.env["XDG_CONFIG_HOME"], exist_ok=True)
            with open(os.path.join(self.desk.env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as f:
                f.write("[Removed Associations]\n")
                f.write("x-scheme-handler/https=" + "".join(f"{i};" for i in blocked) + "\n")

    # -- helpers -----------------------------------------------------------------------------
    def start(self):
        self.started = time.monotonic()
        self.proc = self.launch(self.desk, [EXE])
        return self.proc

    def titles(self):
        return self.desk.titles()

    def application(self):
        """The program's node in the accessibility tree."""
        pid = self.proc.pid

        def mine(node):
            return node.role == "application" and node.accessible.get_process_id() == pid
        return self.a11y.wait_for(mine, what="the program in the accessibility tree")

    def dialogs(self):
        """The program's open message dialogs: [(texts, buttons)], read from the tree."""
        found = []
        for top in self.application().children():
            if top.role not in ("alert", "dialog"):
                continue
            nodes = list(top.walk())
            texts = [n.name for n in nodes if n.role == "label" and n.name]
            buttons = [n for n in nodes if n.role == "push button"]
            found.append((texts, buttons))
        return found

    def wait_for_dialog(self, text):
        """Waits for a dialog whose texts include `text`; returns (texts, buttons)."""
        def find():
            for texts, buttons in self.dialogs():
                if text in texts:
                    return texts, buttons
            return None
        return wait_until(find, 30, interval=0.2, what=f"a dialog showing {text!r}")

    def press(self, button):
        self.assertTrue(button.accessible.do_action(0), "the button's click action failed")

    def assert_no_dialog(self):
        self.assertEqual(self.dialogs(), [])

    def assert_main_window_only(self, answer):
        """Launches against `answer` and checks that the main window, and nothing else, opens
        once the manifest was fetched; closing it ends the program with status 0."""
        self.host.answer("/latest.json", answer)
        proc = self.start()
        window = self.desk.wait_for_window(MAIN_TITLE)
        self.assertEqual([r.target for r in self.host.requests()], ["/latest.json"])
        time.sleep(1.0)  # anything else would be up by now
        self.assertEqual(self.titles(), [MAIN_TITLE])
        self.assert_no_dialog()
        self.desk.close(window)
        self.assertEqual(proc.wait(15), 0)
        self.assertEqual(proc.stderr.read(), "")

    # -- tests -------------------------------------------------------------------------------
    def test_a_version_that_does_not_rank_above_0_1_3_opens_the_main_window(self):
        for version in ("0.1.3", "0.1.3+build.7", "0.1.2"):
            with self.subTest(version=version):
                self.host.clear()
                self.assert_main_window_only(manifest(version, "说明"))

    def test_a_404_or_a_malformed_manifest_opens_the_main_window_and_shows_nothing(self):
        answers = {
            "404": Answer(status=404, body=b"not found\n"),
            "version as a number": Answer(body=b'{"version": 0.2}'),
            "version with a v": manifest("v0.2.0"),
            "not JSON": Answer(body=b"<html>maintenance</html>"),
        }
        for name, answer in answers.items():
            with self.subTest(answer=name):
                self.host.clear()
                self.assert_main_window_only(answer)

    def test_a_host_that_never_answers_lets_the_main_window_open_after_about_10_s(self):
        self.host.answer("/latest.json", Answer(silent=True))
        proc = self.start()
        self.desk.wait_for_window(MAIN_TITLE, timeout=40)
        elapsed = time.monotonic() - self.started
        print(f"main window after {elapsed:.1f} s with a silent update host", file=sys.stderr)
        self.assertGreaterEqual(elapsed, 10.0)
        self.assertLess(elapsed, 16.0)
        self.assertEqual(self.titles(), [MAIN_TITLE])
        self.assert_no_dialog()
        stop(proc)

    def test_a_newer_version_puts_up_the_prompt_whose_button_hands_off_the_download(self):
        handler = UrlHandler(self.desk)
        self.host.answer("/latest.json",
                         manifest("0.1.4-beta.1", " \u3000\n修复若干问题\n\n提升稳定性\t \u3000"))
        proc = self.start()
        texts, buttons = self.wait_for_dialog(PROMPT_HEAD + "\n\n更新说明：\n修复若干问题\n\n提升稳定性")
        window = self.desk.wait_for_window(TITLE)
        self.assertEqual(self.titles(), [TITLE])
        self.assertEqual([b.name for b in buttons], [BUTTON])
        if not self.desk.is_wayland:  # Wayland has no reading of a window's owner
            self.assertIn("not found", self.desk.xprop(window, "WM_TRANSIENT_FOR"))
        time.sleep(1.0)  # let the dialog be painted
        self.desk.screenshot(self.desk.artifact(ARTIFACTS, "upgrade_prompt"))
        self.assertNotIn(MAIN_TITLE, self.titles())

        self.press(buttons[0])
        self.assertEqual(proc.wait(15), 0)
        self.assertEqual(handler.wait_for_count(1), [self.address])
        time.sleep(0.5)
        self.assertEqual(handler.urls(), [self.address])
        self.assertEqual(proc.stderr.read(), "")

    def test_with_an_upgrade_required_the_admin_site_is_never_contacted(self):
        # The check runs beside the engine's start, but the admin site is only ever loaded by
        # the main window, which an upgrade keeps closed: not a connection, not a request.
        self.host.answer("/latest.json", manifest("0.1.4-beta.1", "说明"))
        time.sleep(0.5)  # whatever an earlier test's program still sent has arrived
        connections, requests = self.site.connections, len(self.site.requests)
        proc = self.start()
        self.wait_for_dialog(PROMPT_HEAD + "\n\n更新说明：\n说明")
        window = self.desk.wait_for_window(TITLE)
        time.sleep(2.0)  # a main window or an early load would have reached the site by now
        self.assertEqual([r.target for r in self.host.requests()], ["/latest.json"])
        self.assertEqual(self.titles(), [TITLE])
        self.desk.close(window)
        self.assertEqual(proc.wait(15), 0)
        self.assertEqual(self.site.requests[requests:], [])
        self.assertEqual(self.site.connections, connections)
        self.assertEqual(proc.stderr.read(), "")

    def test_closing_the_prompt_without_its_button_ends_with_0_and_opens_nothing(self):
        handler = UrlHandler(self.desk)
        self.host.answer("/latest.json", manifest("0.1.4-beta.1", None))  # "notes": null
        proc = self.start()
        texts, buttons = self.wait_for_dialog(PROMPT_HEAD)
        self.assertFalse(any("更新说明" in t for t in texts))
        window = self.desk.wait_for_window(TITLE)
        self.desk.close(window)
        self.assertEqual(proc.wait(15), 0)
        time.sleep(1.0)
        self.assertEqual(handler.urls(), [])
        self.assertEqual(proc.stderr.read(), "")

    def test_without_a_browser_a_notice_shows_the_address_and_the_program_ends_with_1(self):
        notice = f"无法打开浏览器，请手动访问 {self.address} 下载安装包。"
        self.host.answer("/latest.json", manifest("0.1.4-beta.1", with_notes=False))
        for how in ("its OK button", "the window manager"):  # on Wayland: the compositor
            with self.subTest(closed_by=how):
                proc = self.start()
                _, buttons = self.wait_for_dialog(PROMPT_HEAD)
                self.press(buttons[0])

                texts, buttons = self.wait_for_dialog(notice)
                window = self.desk.wait_for_window(TITLE)
                self.assertEqual(self.titles(), [TITLE])
                self.assertEqual(len(buttons), 1)
                self.assertNotEqual(buttons[0].name, BUTTON)
                self.assertTrue(buttons[0].name)  # the system's OK label
                self.assertEqual(proc.poll(), None)
                if how == "its OK button":
                    time.sleep(1.0)
                    self.desk.screenshot(self.desk.artifact(ARTIFACTS,
                                                             "upgrade_browser_failure"))
                    self.press(buttons[0])
                else:
                    self.desk.close(window)
                self.assertEqual(proc.wait(15), 1)
                self.assertEqual(proc.stderr.read(), "")


if __name__ == "__main__":
    main()
