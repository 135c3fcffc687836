"""Nothing on standard error: the program's journeys write no line there but the ones its own
failure paths write. Tray icons in an XEmbed tray (trayer, on X11), and the main window's
journeys on the desktop that TEVLORA_DESKTOP names: a page, its links, the find bar and the
reload key, another origin with the origin bar, the outage page, and closing.
"""

import os
import re
import socket
import sys
import threading
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness.e2e import EXE, EndToEnd, main, program  # noqa: E402
from harness.processes import own_error_lines  # noqa: E402
from harness.waiting import wait_until  # noqa: E402

BRIDGE_PROGRAM = program("tevlora_bridge_pages")

PAGE = """<!doctype html><title>orders</title>
<p><a id="away" href="http://localhost:{port}/second">elsewhere</a> pelargonium</p>
<script>
window.addEventListener("load", () => {{
  const box = document.getElementById("away").getBoundingClientRect();
  fetch("/report", {{method: "POST", headers: {{"content-type": "application/json"}},
    body: JSON.stringify({{event: "load", path: location.pathname,
                          link: {{x: Math.round(box.x + 5), y: Math.round(box.y + 5)}}}})}});
}});
</script>"""


def embedded_titles(desk):
    """The titles of the windows that trayer's panel holds."""
    tree = desk.run(["xwininfo", "-root", "-tree"], check=False).splitlines()
    titles, depth = [], None
    for line in tree:
        indent = len(line) - len(line.lstrip())
        if depth is None:
            if re.search(r'"panel": \("panel" "trayer"\)', line):
                depth = indent
            continue
        if line.strip() and indent <= depth:
            break
        named = re.search(r'^\s*0x[0-9a-f]+ "([^"]*)":', line)
        if named:
            titles.append(named.group(1))
    return titles


class QuietStandardError(EndToEnd):
    def assertQuiet(self, proc):
        self.assertEqual(own_error_lines(proc.stderr.read()), [])

    def start_in_an_xembed_tray(self, page, fragment=""):
        """An X11 desktop with trayer's panel, and the bridge program's main window on the tray
        page `page`, which reports to the admin site; gives the desktop, the site, the program
        and its window."""
        desk = self.desktop(x11=True)
        self.launch(desk, ["trayer", "--edge", "bottom"])
        wait_until(lambda: re.search(r'"panel": \("panel" "trayer"\)',
                                     desk.run(["xwininfo", "-root", "-tree"], check=False)),
                   what="trayer's panel")
        site = self.admin_site()
        report = urllib.parse.quote(f"http://127.0.0.1:{self.port}/report", safe="")
        proc = self.launch(desk, [BRIDGE_PROGRAM], env={
            "TEVLORA_TEST_MAIN_URL": f"weft://localhost/{page}#report={report}{fragment}"})
        return desk, site, proc, desk.wait_for_window("Tevlora")

    def test_tray_icons_in_an_xembed_tray(self):
        desk, site, proc, window = self.start_in_an_xembed_tray("tray.html", "&temp=/")
        made = site.wait_for_report(lambda r: r.get("scenario") == "tray"
                                    and r.get("event") == "made")["results"]
        self.assertTrue(made["orders"]["ok"], made["orders"])
        self.assertTrue(made["kept"]["ok"], made["kept"])
        # Both icons are in the tray, their windows titled as the page's icons.
        wait_until(lambda: {"Tevlora orders", "kept"} <= set(embedded_titles(desk)), 20,
                   what="both icons in the tray", seen=lambda: embedded_titles(desk))
        desk.close(window)
        self.assertEqual(proc.wait(15), 0)
        self.assertQuiet(proc)

    def test_a_tray_icon_shown_later_in_an_xembed_tray(self):
        # Hidden as it is made, before the tray embeds anything, and shown afterwards.
        desk, site, proc, window = self.start_in_an_xembed_tray("tray_shown_later.html")

        def step(name):
            return site.wait_for_report(lambda r: r.get("scenario") == "tray-shown-later"
                                        and r.get("event") == name)["results"]
        hidden = step("hidden")
        self.assertTrue(hidden["made"]["ok"], hidden)
        self.assertTrue(hidden["hidden"]["ok"], hidden)
        self.assertTrue(step("shown")["shown"]["ok"])
        wait_until(lambda: "later" in embedded_titles(desk), 20, what="the icon in the tray",
                   seen=lambda: embedded_titles(desk))
        desk.close(window)
        self.assertEqual(proc.wait(15), 0)
        self.assertQuiet(proc)

    def test_the_main_windows_journeys(self):
        desk = self.desktop()
        site = self.admin_site()
        site.pages["/"] = PAGE.format(port=self.port)
        proc = self.launch(desk, [EXE])
        window = desk.wait_for_window("Tevlora")
        loaded = lambda r: r.get("event") == "load" and r.get("path") == "/"  # noqa: E731
        site.wait_for_report(loaded)
        seen = len(site.reports)
        # The find bar, and the reload key.
        desk.key("ctrl+f")
        desk.type_text("pelargonium")
        desk.key("Escape")
        desk.key("ctrl+r")
        site.wait_for_report(loaded, after=seen)
        # The link to another origin, focused (its hint) and followed (the origin bar).
        desk.key("Tab")
        desk.key("Return")
        wait_until(lambda: ("GET", "/second") in site.requests, 20, what="the other origin's page",
                   seen=lambda: site.requests)
        desk.close(window)
        self.assertEqual(proc.wait(15), 0)
        self.assertQuiet(proc)

    def test_the_outage_page(self):
        # A site that takes each connection and closes it: the outage page, and its retry.
        server = socket.create_server(("127.0.0.1", self.port))
        self.addCleanup(server.close)
        # Wakes the accepting thread, which holds the socket until it returns.
        self.addCleanup(server.shutdown, socket.SHUT_RDWR)
        accepted = []

        def refuse():
            while True:
                try:
                    connection, _ = server.accept()
                except OSError:
                    return
                accepted.append(connection)
                connection.close()
        threading.Thread(target=refuse, daemon=True).start()
        desk = self.desktop()
        proc = self.launch(desk, [EXE])
        window = desk.wait_for_window("Tevlora")
        # The first retry comes from the outage page, 2 s after the failure.
        wait_until(lambda: len(accepted) >= 2, 20, what="the outage page's retry",
                   seen=lambda: len(accepted))
        desk.close(window)
        self.assertEqual(proc.wait(15), 0)
        self.assertQuiet(proc)


if __name__ == "__main__":
    main()
