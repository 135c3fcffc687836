"""The update check follows the desktop's proxy settings, as the web view does.

The proxy is set only in the desktop's settings (GNOME's org.gnome.system.proxy, in the
session's private GSettings under its private D-Bus, with XDG_CURRENT_DESKTOP=GNOME), never in
the environment. A loopback CONNECT proxy there carries the check, and a newer published
version puts up the prompt; a proxy that refuses connections fails the check, and the main
window opens.
"""

import json
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness import pki  # noqa: E402
from harness import settings as build_settings  # noqa: E402
from harness.admin_site import AdminSite  # noqa: E402
from harness.connect_proxy import ConnectProxy, closed_port  # noqa: E402
from harness.desktop import DesktopSession, stop  # noqa: E402
from harness.update_host import Answer, UpdateHost  # noqa: E402

EXE = os.environ.get("TEVLORA_EXE", "")
PROMPT_TITLE = "Tevlora · 软件更新"
MAIN_TITLE = "Tevlora"
GNOME = {"XDG_CURRENT_DESKTOP": "GNOME"}
PROXY_ENVIRONMENT = ("http_proxy", "https_proxy", "all_proxy", "no_proxy")


class DesktopProxy(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.settings = build_settings.load()
        certs = pki.ensure(cls.settings["pki_dir"])
        cls.host = UpdateHost(certs["cert"], certs["key"], port=cls.settings["update_port"])
        cls.host.start()
        cls.host.answer("/latest.json", Answer(body=json.dumps({"version": "0.2.0"}).encode()))
        cls.site = AdminSite(cls.settings["admin_port"]).__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.site.__exit__(None, None, None)
        cls.host.stop()

    def setUp(self):
        self.host.clear()
        self.desk = DesktopSession().__enter__()
        self.addCleanup(self.desk.__exit__, None, None, None)
        for name in PROXY_ENVIRONMENT:
            self.desk.env.pop(name, None)
            self.desk.env.pop(name.upper(), None)

    def set_desktop_proxy(self, port):
        gsettings = ["gsettings", "set", "org.gnome.system.proxy"]
        self.desk.run([*gsettings, "ignore-hosts", "[]"])
        self.desk.run([*gsettings, "mode", "manual"])
        self.desk.run(["gsettings", "set", "org.gnome.system.proxy.https", "host", "127.0.0.1"])
        self.desk.run(["gsettings", "set", "org.gnome.system.proxy.https", "port", str(port)])
        self.assertEqual(
            self.desk.run(["gsettings", "get", "org.gnome.system.proxy", "mode"]).strip(),
            "'manual'")

    def test_a_proxy_set_only_in_the_desktop_settings_carries_the_check(self):
        with ConnectProxy() as proxy:
            self.set_desktop_proxy(proxy.port)
            proc = self.desk.launch([EXE], env=GNOME)
            try:
                self.desk.wait_for_window(PROMPT_TITLE, timeout=30)
                self.assertEqual(proxy.targets(), [self.settings["update_host"]])
                self.assertEqual([r.target for r in self.host.requests()], ["/latest.json"])
                time.sleep(1.0)
                self.assertNotIn(MAIN_TITLE, [t for _, t in self.desk.client_windows()])
            finally:
                stop(proc)

    def test_a_proxy_that_refuses_fails_the_check_and_the_main_window_opens(self):
        self.set_desktop_proxy(closed_port())
        proc = self.desk.launch([EXE], env=GNOME)
        try:
            started = time.monotonic()
            window = self.desk.wait_for_window(MAIN_TITLE, timeout=30)
            self.assertLess(time.monotonic() - started, 10.0)
            # The check went nowhere but to the proxy: nothing reached the update host.
            self.assertEqual(self.host.requests(), [])
            time.sleep(1.0)
            self.assertEqual([t for _, t in self.desk.client_windows()], [MAIN_TITLE])
            self.desk.close(window)
            self.assertEqual(proc.wait(15), 0)
        finally:
            stop(proc)


if __name__ == "__main__":
    unittest.main()
