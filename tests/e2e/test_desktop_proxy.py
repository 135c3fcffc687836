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

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness.admin_site import AdminSite  # noqa: E402
from harness.connect_proxy import ConnectProxy, closed_port  # noqa: E402
from harness.e2e import EXE, EndToEnd, main, update_host  # noqa: E402
from harness.update_host import Answer  # noqa: E402

PROMPT_TITLE = "Tevlora · 软件更新"
MAIN_TITLE = "Tevlora"
GNOME = {"XDG_CURRENT_DESKTOP": "GNOME"}
PROXY_ENVIRONMENT = ("http_proxy", "https_proxy", "all_proxy", "no_proxy")


class DesktopProxy(EndToEnd):
    x11 = True

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.host = cls.enterClassContext(update_host())
        cls.host.answer("/latest.json", Answer(body=json.dumps({"version": "0.2.0"}).encode()))
        cls.site = cls.enterClassContext(AdminSite(cls.port))

    def setUp(self):
        self.host.clear()
        self.desktop()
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
            self.launch(self.desk, [EXE], env=GNOME)
            self.desk.wait_for_window(PROMPT_TITLE, timeout=30)
            self.assertEqual(proxy.targets(), [self.settings["update_host"]])
            self.assertEqual([r.target for r in self.host.requests()], ["/latest.json"])
            time.sleep(1.0)
            self.assertNotIn(MAIN_TITLE, [t for _, t in self.desk.client_windows()])

    def test_a_proxy_that_refuses_fails_the_check_and_the_main_window_opens(self):
        self.set_desktop_proxy(closed_port())
        proc = self.launch(self.desk, [EXE], env=GNOME)
        started = time.monotonic()
        window = self.desk.wait_for_window(MAIN_TITLE, timeout=30)
        self.assertLess(time.monotonic() - started, 10.0)
        # The check went nowhere but to the proxy: nothing reached the update host.
        self.assertEqual(self.host.requests(), [])
        time.sleep(1.0)
        self.assertEqual([t for _, t in self.desk.client_windows()], [MAIN_TITLE])
        self.desk.close(window)
        self.assertEqual(proc.wait(15), 0)


if __name__ == "__main__":
    main()
