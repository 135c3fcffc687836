"""Many downloads from one page, in the real main window.

A stand-in admin site on loopback: one click adds 200 hidden frames that each answer with an
attachment. A click lets one download through; the rest are one "multiple downloads" question
for the site, remembered across restarts. However many downloads there are, the shelf under the
page stays one row: the window keeps its size and the page most of it.
"""

import os
import sys

try:
    import gi  # noqa: F401
except ImportError:
    # The AT-SPI bindings (Debian's python3-gi) exist for the system interpreter only.
    os.execv("/usr/bin/python3", ["/usr/bin/python3", *sys.argv])

import re  # noqa: E402
import time  # noqa: E402
import unittest  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness import settings as build_settings  # noqa: E402
from harness.accessibility import Accessibility  # noqa: E402
from harness.desktop import DesktopSession, stop, wait_until  # noqa: E402
from harness.download_site import DownloadSite, PrivateHome, files_in  # noqa: E402

EXE = os.environ.get("TEVLORA_EXE", "")

# A button that starts FRAMES downloads at once; the page reports where the button is and, on
# every resize, its own height.
BURST_PAGE = """<!doctype html><meta charset="utf-8"><title>admin</title>
<button id="go" style="font-size:40px;margin:40px">export all</button>
<script>
const FRAMES = %d;
const report = (data) => fetch("/report", {method: "POST", body: JSON.stringify(data)});
const height = () => report({event: "height", height: innerHeight});
addEventListener("load", () => {
  const r = document.getElementById("go").getBoundingClientRect();
  report({event: "ready", height: innerHeight,
          button: {x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2)}});
});
addEventListener("resize", height);
document.getElementById("go").onclick = () => {
  for (let i = 0; i < FRAMES; i++) {
    const f = document.createElement("iframe");
    f.style.display = "none";
    f.src = "/dl?n=" + i;
    document.body.append(f);
  }
  report({event: "clicked"});
};
</script>"""

MULTIPLE_TITLE = "下载多个文件"

DESK = None
A11Y = None


def setUpModule():
    global DESK, A11Y
    DESK = DesktopSession().__enter__()
    A11Y = Accessibility(DESK)


def tearDownModule():
    DESK.__exit__(None, None, None)


def saved(folder):
    return [n for n in files_in(folder) if ".part" not in n and not n.endswith(".wkdownload")]


class DownloadBursts(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.port = build_settings.load()["admin_port"]
        cls.origin = f"http://127.0.0.1:{cls.port}"

    def click_button(self, window, site, after=0):
        button = site.wait_for_report("ready", after=after)["button"]
        DESK.run(["xdotool", "mousemove", "--window", str(window), str(button["x"]),
                  str(button["y"]), "click", "1"])

    def titles(self):
        return [t for _, t in DESK.client_windows()]

    def press(self, name):
        A11Y.wait_for(lambda n: n.role == "push button" and n.name == name,
                      what=f"the button {name}").accessible.do_action(0)

    def settle(self, site, prefix="/dl", quiet=2.0, timeout=30):
        """Waits until the site has had no request under `prefix` for `quiet` seconds."""
        deadline = time.monotonic() + timeout
        last, since = site.count(prefix), time.monotonic()
        while time.monotonic() < deadline:
            time.sleep(0.25)
            now = site.count(prefix)
            if now != last:
                last, since = now, time.monotonic()
            elif time.monotonic() - since >= quiet:
                return now
        return last

    def test_one_click_on_200_frames_writes_one_file_and_no_is_remembered(self):
        desk, a11y = DESK, A11Y
        with PrivateHome() as home, DownloadSite(self.port, BURST_PAGE % 200) as site:
            proc = desk.launch([EXE], env=home.env)
            try:
                window = desk.wait_for_window("Tevlora")
                self.click_button(window, site)
                site.wait_for_report("clicked")
                wait_until(lambda: MULTIPLE_TITLE in self.titles(), 30,
                           what="the multiple-downloads question")
                requests = self.settle(site)
                self.assertGreater(requests, 1)
                time.sleep(1)
                # The click let one file through; the others wait, unwritten.
                written = saved(home.downloads)
                self.assertEqual(len(written), 1, files_in(home.downloads))
                self.assertRegex(written[0], r"^frame\d+\.txt$")
                self.assertEqual(files_in(home.downloads), written)
                # One question for the whole group, naming the site and counting the files.
                self.assertEqual(self.titles().count(MULTIPLE_TITLE), 1)
                message = a11y.wait_for(lambda n: n.role == "label" and self.origin in n.name
                                        and "多个文件" in n.name, what="the question's text")
                count = int(re.search(r"目前 (\d+) 个", message.name).group(1))
                self.assertGreaterEqual(count, 1)
                self.assertLessEqual(count, 199)
                print(f"\n200 frames, one click: {requests} requests, {len(written)} file written, "
                      f"one question counting {count} files", file=sys.stderr)

                self.press("拒绝")
                wait_until(lambda: MULTIPLE_TITLE not in self.titles(), 10,
                           what="the question to go")
                time.sleep(2)
                self.assertEqual(saved(home.downloads), written)
                self.assertEqual(files_in(home.downloads), written)
                desk.close(window)
                self.assertEqual(proc.wait(15), 0)
            finally:
                stop(proc)

            # After a restart the site's answer stands: one file per click, and no question.
            seen = len(site.reports)
            again = desk.launch([EXE], env=home.env)
            try:
                window = desk.wait_for_window("Tevlora")
                self.click_button(window, site, after=seen)
                site.wait_for_report("clicked", after=seen)
                self.settle(site)
                time.sleep(1)
                self.assertEqual(self.titles(), ["Tevlora"])
                self.assertEqual(len(saved(home.downloads)), 2, files_in(home.downloads))
                self.assertEqual(len(files_in(home.downloads)), 2, files_in(home.downloads))
                desk.close(window)
                self.assertEqual(again.wait(15), 0)
            finally:
                stop(again)

    def test_fifty_downloads_leave_the_window_its_size_and_the_page_its_room(self):
        desk, a11y = DESK, A11Y
        with PrivateHome() as home, DownloadSite(self.port, BURST_PAGE % 50) as site:
            proc = desk.launch([EXE], env=home.env)
            try:
                window = desk.wait_for_window("Tevlora")
                ready = site.wait_for_report("ready")
                wait_until(lambda: "_NET_WM_STATE_MAXIMIZED_VERT" in desk.net_wm_state(window),
                           10, what="the maximized window")
                before = desk.geometry(window)
                self.click_button(window, site)
                wait_until(lambda: MULTIPLE_TITLE in self.titles(), 30,
                           what="the multiple-downloads question")
                self.settle(site)
                self.press("允许")
                wait_until(lambda: len(saved(home.downloads)) == 50, 60,
                           what="the fifty downloads")
                a11y.wait_for(lambda n: n.role == "toggle button" and n.name == "另有 49 个下载",
                              what="the count of the other downloads")
                time.sleep(1)
                after = desk.geometry(window)
                self.assertEqual(after, before)
                page = site.reports[-1]["height"] if site.reports[-1].get("event") == "height" \
                    else [r for r in site.reports if "height" in r][-1]["height"]
                self.assertGreaterEqual(page, 0.8 * after[1],
                                        f"the page has {page} of {after[1]} pixels")
                self.assertLess(page, ready["height"])  # the shelf is there, under the page
                print(f"\nwindow {after[0]}x{after[1]}, page {ready['height']} px alone, "
                      f"{page} px with 50 downloads on the shelf "
                      f"({100 * page / after[1]:.1f} %)", file=sys.stderr)
                desk.screenshot(os.path.join(os.environ.get("TEVLORA_ARTIFACTS", "/tmp"),
                                             "download_shelf_50.png"))

                # All finished: one press clears the shelf, and the page has the window again.
                self.press("清除已结束的下载")
                wait_until(lambda: [r for r in site.reports if "height" in r][-1]["height"]
                           == ready["height"], 10, what="the page's full height")
                showing = a11y._atspi.StateType.SHOWING
                self.assertFalse(a11y.find_all(
                    lambda n: n.role == "toggle button" and n.name.startswith("另有")
                    and n.accessible.get_state_set().contains(showing)))
                self.assertEqual(desk.geometry(window), before)
                desk.close(window)
                self.assertEqual(proc.wait(15), 0)
            finally:
                stop(proc)


if __name__ == "__main__":
    unittest.main(verbosity=2)
