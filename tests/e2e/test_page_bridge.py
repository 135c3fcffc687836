"""The page command bridge in a real WebKitGTK web view: what local and remote pages may call,
the link-click handling and the page's own confirm.

The program under test is the real start-up with the product definition; only the window
addresses differ (tests/programs/bridge_pages.cpp). Probe pages (tests/pages/bridge) call the
bridge and report every outcome to the loopback stand-in of the administration site.

The local page's calls run on the desktop that TEVLORA_DESKTOP names (Xvfb with openbox, or
headless mutter on Wayland, where the operations that need a window's or the pointer's place
on the screen answer that Wayland does not tell them); the rest runs on X11.
"""

import os
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness.e2e import ARTIFACTS, EndToEnd, main, program  # noqa: E402
from harness.url_handler import UrlHandler  # noqa: E402
from harness.waiting import wait_until  # noqa: E402

PROGRAM = program("tevlora_bridge_pages")
PROBE = open(os.path.join(os.path.dirname(__file__), "..", "pages", "bridge", "probe.js")).read()

REMOTE_PAGE = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Bridge probe (remote)</title>
<style>a{display:block;font-size:40px;margin:40px}</style></head>
<body>
<a id="blank-link" href="https://tevlora.example/blank" target="_blank">A link with target _blank</a>
<a id="plain-link" href="/bridge-second">A plain link</a>
<script>PROBE</script>
</body></html>
""".replace("PROBE", PROBE)

FRAME_PAGE = """<!doctype html><html><head><meta charset="utf-8"></head>
<body><p>remote frame</p><script>PROBE</script></body></html>""".replace("PROBE", PROBE)

SECOND_PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>second</title></head>
<body><p>second page</p><script>
fetch("/report", {method: "POST", body: JSON.stringify({event: "load", path: location.pathname})});
</script></body></html>"""

GREETING = "Hello, Ada! You've been greeted from C++!"
INVALID = "invalid args `name` for command `greet`: invalid type: "


def acl(name):
    return f"Command {name} not allowed by ACL"


# What every page but a local page in "main" gets for the shared calls of the probe.
REFUSED_EVERYWHERE_BUT_LOCAL_MAIN = {
    "version": acl("plugin:app|version"),
    "toggle": acl("plugin:window|internal_toggle_maximize"),
    "open_https": acl("plugin:opener|open_url"),
    "open_mailto": acl("plugin:opener|open_url"),
    "set_title": acl("plugin:window|set_title"),
    "dialog_message": acl("plugin:dialog|message"),
    "dialog_confirm": acl("plugin:dialog|confirm"),
    "menu_new": acl("plugin:menu|new"),
    "tray_new": acl("plugin:tray|new"),
}


class PageBridge(EndToEnd):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.report_url = f"http://127.0.0.1:{cls.port}/report"

    def site(self):
        site = self.admin_site()
        site.pages.update({"/bridge-remote": REMOTE_PAGE, "/bridge-frame": FRAME_PAGE,
                           "/bridge-second": SECOND_PAGE})
        return site

    def local_url(self, **fragment):
        return "weft://localhost/index.html#" + urllib.parse.urlencode(
            dict(fragment, report=self.report_url))

    def start(self, desk, main_url, other_url=None):
        env = {"TEVLORA_TEST_MAIN_URL": main_url}
        if other_url:
            env["TEVLORA_TEST_OTHER_URL"] = other_url
        return self.launch(desk, [PROGRAM], env=env)

    @staticmethod
    def calls(site, scenario):
        # The local page's calls include two of 16 MiB: slow on a loaded machine.
        report = site.wait_for_report(
            lambda r: r.get("event") == "calls" and r.get("scenario") == scenario, timeout=90)
        return report["results"]

    def assertRefused(self, results, expected):
        for label, error in expected.items():
            self.assertEqual(results[label], {"ok": False, "error": error}, label)

    def answer_confirms(self, desk, site, scenario):
        """Answers the page's two confirm() questions with Escape, then Return."""
        answers = []
        for round_number, key in ((1, "Escape"), (2, "Return")):
            site.wait_for_report(lambda r: r.get("event") == "confirm-asking"
                                 and r.get("scenario") == scenario
                                 and r.get("round") == round_number)
            # The page is blocked in confirm() until someone answers: nobody has, yet.
            time.sleep(1.0)
            self.assertFalse([r for r in site.reports if r.get("event") == "confirm"
                              and r.get("scenario") == scenario
                              and r.get("round") == round_number])
            if round_number == 1:
                desk.screenshot(desk.artifact(ARTIFACTS, f"bridge_confirm_{scenario}"))
            desk.key(key)
            answers.append(site.wait_for_report(
                lambda r: r.get("event") == "confirm" and r.get("scenario") == scenario
                and r.get("round") == round_number))
        return [(a["type"], a["value"]) for a in answers]

    def test_local_page_in_main_calls_what_the_set_grants(self):
        desk = self.desktop()
        site = self.site()
        print("desktop:", desk.name, file=sys.stderr)
        handler = UrlHandler(desk)
        proc = self.start(desk, self.local_url(scenario="local", confirm="1"))
        window = desk.wait_for_window("Tevlora")
        results = self.calls(site, "local")

        self.assertEqual(results["version"], {"ok": True, "value": "0.1.3"})
        print(f"bridge round trip: {results['round_trip_ms']:.2f} ms", file=sys.stderr)
        self.assertEqual(results["title"], {"ok": True, "value": "Tevlora"})
        self.assertEqual(results["maximized_before"], {"ok": True, "value": True})
        self.assertEqual(results["toggle"], {"ok": True, "value": None})
        self.assertEqual(results["maximized_after"], {"ok": True, "value": False})
        wait_until(lambda: not desk.is_maximized(window), what="the window to be restored")

        self.assertEqual(results["greet"], {"ok": True, "value": GREETING})
        self.assertEqual(results["greet_markup"], {
            "ok": True, "value": "Hello,  <b>Ada</b> ! You've been greeted from C++!"})
        self.assertRefused(results, {
            "greet_number": INVALID + "integer `7`, expected a string",
            "greet_boolean": INVALID + "boolean `true`, expected a string",
            "greet_null": INVALID + "null, expected a string",
            "greet_missing": "command greet missing required key name",
            "greet_bytes": "command greet expected a value for key name but the IPC "
                           "call used a bytes payload",
            "unknown": "Command nosuch not found",
            "open_file": "Not allowed to open URL file:///etc/passwd",
            "set_title": acl("plugin:window|set_title"),
            "dialog_message": acl("plugin:dialog|message"),
            "dialog_confirm": acl("plugin:dialog|confirm"),
            "dialog_ask": acl("plugin:dialog|ask"),
            "dialog_open": acl("plugin:dialog|open"),
            "dialog_save": acl("plugin:dialog|save"),
            # No StatusNotifierWatcher on this desktop's bus, and openbox has no XEmbed
            # tray: the page is told, and the program goes on.
            "tray_new": "the desktop shows no tray icons: nothing on the session bus "
                        "provides org.kde.StatusNotifierWatcher and the display has no "
                        "XEmbed system tray",
        })
        self.assertEqual(results["menu_new"]["value"]["kind"], "menu")
        # The bridge reads bodies only as its page script sends them, up to 16 MiB.
        self.assertEqual(results["at_limit"], {"ok": True, "length": len(GREETING) - 3
                                               + 16 * 1024 * 1024 - len('{"name":""}')})
        self.assertEqual(results["over_limit"], {
            "ok": False,
            "error": "the call's arguments exceed the bridge's limit of 16 MiB"})
        # A page's own requests to the bridge's scheme, a local page's included, never leave
        # the web process: the bridge reads only what its page script sends through the channel.
        for label in ("raw_blob", "raw_form_data_file", "raw_text", "raw_forged_length"):
            self.assertEqual(results[label], {"thrown": "TypeError"}, label)
        self.assertEqual(results["path_join"], {"ok": True, "value": "/srv/invoices"})
        self.assertEqual(results["current_monitor"]["value"]["size"],
                         {"width": 1920, "height": 1080})
        self.assertEqual(len(results["available_monitors"]["value"]), 1)
        self.assertEqual(results["scale_factor"], {"ok": True, "value": 1})
        if desk.is_wayland:
            # Wayland tells a program neither where its window is nor the pointer.
            self.assertRefused(results, {
                "cursor_position": "Wayland does not let a program know where the "
                                   "pointer is on the screen",
                "outer_position": "Wayland does not let a program know or choose where "
                                  "its windows are on the screen",
                "inner_position": "Wayland does not let a program know or choose where "
                                  "its windows are on the screen"})
        else:
            for label in ("cursor_position", "outer_position", "inner_position"):
                self.assertEqual(sorted(results[label]["value"]), ["x", "y"], label)
        self.assertTrue(results["outer_size"]["ok"], results["outer_size"])
        self.assertIn(results["theme"]["value"], ("light", "dark"))
        self.assertEqual(results["is_focused"], {"ok": True, "value": True})
        self.assertEqual(results["windows"], {"ok": True, "value": ["main"]})
        self.assertTrue(results["webview_size"]["ok"], results["webview_size"])
        self.assertEqual(results["app_identifier"],
                         {"ok": True, "value": "com.ondrik.tevlora"})
        self.assertEqual(results["image_size"], {"ok": True,
                                                 "value": {"width": 2, "height": 1}})
        self.assertEqual(results["image_rgba"],
                         {"ok": True, "value": [255, 0, 0, 255, 0, 0, 255, 128]})
        self.assertEqual(results["image_close"], {"ok": True, "value": None})
        self.assertEqual(results["event"], {"order": 7})
        self.assertEqual(results["open_https"], {"ok": True, "value": None})
        self.assertEqual(results["open_mailto"], {"ok": True, "value": None})
        self.assertEqual(sorted(handler.wait_for_count(2)),
                         ["https://tevlora.example/orders?id=7",
                          "mailto:shop@tevlora.example"])

        # Dialog calls are refused, so the page keeps the web view's own confirm: it
        # blocks, asks, and returns what the user answered.
        self.assertEqual(self.answer_confirms(desk, site, "local"),
                         [("boolean", False), ("boolean", True)])

        self.assertEqual(desk.titles(), ["Tevlora"])
        time.sleep(1.0)
        self.assertEqual(len(handler.urls()), 2)
        desk.close(window)
        self.assertEqual(proc.wait(15), 0)

    def test_new_window_links_on_a_local_page_open_in_the_default_handler(self):
        desk = self.desktop(x11=True)
        site = self.site()
        handler = UrlHandler(desk)
        proc = self.start(desk, self.local_url(scenario="links"))
        window = desk.wait_for_window("Tevlora")
        links = site.wait_for_report(lambda r: r.get("event") == "links")["links"]
        seen = len(site.reports)
        # Taken over: target _blank, Ctrl or Shift held, any of the four schemes, the
        # link found from an element inside it.
        desk.click_in(window, links["blank-https"])
        desk.click_in(window, links["plain-https"], modifier="ctrl")
        desk.click_in(window, links["plain-tel"], modifier="shift")
        desk.click_in(window, links["blank-nested"])  # lands on the inner <b>
        # Left alone: another button, a click the page handled.
        desk.click_in(window, links["blank-middle"], button=2)
        desk.click_in(window, links["prevented"])
        self.assertEqual(sorted(handler.wait_for_count(4)), [
            "https://tevlora.example/from-blank", "https://tevlora.example/from-ctrl",
            "mailto:shop@tevlora.example", "tel:+420123456789"])
        time.sleep(1.5)
        self.assertEqual(len(handler.urls()), 4)
        # The middle click is left to the web view, which opens the link in a child
        # window of this one (a click is a user gesture); the default handler gets
        # nothing from it.
        titles = [title for _, title in desk.client_windows()]
        self.assertEqual(len(titles), 2, titles)
        self.assertEqual(titles.count("Tevlora"), 1)
        self.assertEqual(len(site.reports), seen)  # the page was never reloaded
        desk.close(window)
        self.assertEqual(proc.wait(15), 0)

    def test_remote_page_is_refused_everything(self):
        desk = self.desktop(x11=True)
        site = self.site()
        handler = UrlHandler(desk)
        proc = self.start(desk, f"http://127.0.0.1:{self.port}/bridge-remote#confirm=1")
        window = desk.wait_for_window("Tevlora")
        results = self.calls(site, "remote")
        self.assertRefused(results, dict(REFUSED_EVERYWHERE_BUT_LOCAL_MAIN,
                                         greet=acl("greet")))
        self.assertEqual(results["private_origin_read"], {"ok": False, "error": "blocked"})
        # The web process cancels a page's own requests to the bridge's scheme.
        self.assertEqual(results["bridge_get"], {"ok": False, "error": "blocked"})
        self.assertIn("_NET_WM_STATE_MAXIMIZED_VERT", desk.net_wm_state(window))
        self.assertEqual(self.answer_confirms(desk, site, "remote"),
                         [("boolean", False), ("boolean", True)])

        links = site.wait_for_report(lambda r: r.get("event") == "links")
        seen = len(site.reports)
        blank = links["links"]["blank-link"]
        desk.click_in(window, blank)
        time.sleep(2.0)
        self.assertEqual(handler.urls(), [])
        self.assertEqual([title for _, title in desk.client_windows()], ["Tevlora"])
        self.assertEqual(len(site.reports), seen)  # the page stayed where it was

        plain = links["links"]["plain-link"]
        desk.click_in(window, plain)
        site.wait_for_report(lambda r: r.get("path") == "/bridge-second", after=seen)
        self.assertEqual(handler.urls(), [])
        self.assertEqual(desk.client_windows()[0][1], "Tevlora")
        self.assertTrue(all(title == "Tevlora" for _, title in desk.client_windows()))
        desk.close(window)
        self.assertEqual(proc.wait(15), 0)

    def test_remote_frame_and_other_window_are_refused_service_operations(self):
        desk = self.desktop(x11=True)
        site = self.site()
        handler = UrlHandler(desk)
        frame = f"http://127.0.0.1:{self.port}/bridge-frame#scenario=frame"
        self.start(desk, self.local_url(scenario="host", frame=frame),
                   other_url=self.local_url(scenario="other"))
        window = desk.wait_for_window("Tevlora")
        desk.wait_for_window("Tevlora other")

        framed = self.calls(site, "frame")
        self.assertRefused(framed, dict(REFUSED_EVERYWHERE_BUT_LOCAL_MAIN,
                                        greet=acl("greet")))

        other = self.calls(site, "other")
        self.assertRefused(other, REFUSED_EVERYWHERE_BUT_LOCAL_MAIN)
        # The program's own command needs no grant on a local page.
        self.assertEqual(other["greet"], {"ok": True, "value": GREETING})

        self.assertIn("_NET_WM_STATE_MAXIMIZED_VERT", desk.net_wm_state(window))
        self.assertEqual(sorted(t for _, t in desk.client_windows()),
                         ["Tevlora", "Tevlora other"])
        time.sleep(1.0)
        self.assertEqual(handler.urls(), [])


if __name__ == "__main__":
    main()
