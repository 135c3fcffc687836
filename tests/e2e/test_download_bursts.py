"""Many downloads from one page, in the real main window.

A stand-in admin site on loopback: one click adds 200 hidden frames that each answer with an
attachment. A click lets one download through; the rest are one "multiple downloads" question
for the site, remembered across restarts. However many downloads there are, the shelf under the
page stays one row: the window keeps its size and the page most of it.
"""

import os
import re
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness.download_site import files_in  # noqa: E402
from harness.e2e import ARTIFACTS, EndToEnd, main  # noqa: E402
from harness.waiting import wait_until  # noqa: E402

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


def saved(folder):
    return [n for n in files_in(folder) if ".part" not in n and not n.endswith(".wkdownload")]


class DownloadBursts(EndToEnd):
    one_desktop = True
    x11 = True

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.origin = f"http://127.0.0.1:{cls.port}"

    def click_button(self, window, site, after=0):
        self.desk.click_in(window, site.wait_for_report("ready", after=after)["button"])

    def settle(self, site, prefix="/dl", quiet=2.0, timeout=30):
        """Waits until the site has had no request under `prefix` for `quiet` seconds; returns
        how many there were (then, or at the time-out)."""
        last, since = [site.count(prefix)], [time.monotonic()]

        def quiet_for_long_enough():
            now = site.count(prefix)
            if now != last[0]:
                last[0], since[0] = now, time.monotonic()
            return time.monotonic() - since[0] >= quiet
        try:
            wait_until(quiet_for_long_enough, timeout, interval=0.25)
        except TimeoutError:
            pass  # still busy: the count so far
        return last[0]

    def test_one_click_on_200_frames_writes_one_file_and_no_is_remembered(self):
        desk, a11y = self.desk, self.a11y
        home = self.private_home()
        site = self.download_site(BURST_PAGE % 200)
        proc, window = self.start_main_window(desk, home)
        self.click_button(window, site)
        site.wait_for_report("clicked")
        self.wait_for_title(MULTIPLE_TITLE, timeout=30)
        requests = self.settle(site)
        self.assertGreater(requests, 1)
        # The click let one file through; the others wait, unwritten.
        written = wait_until(lambda: saved(home.downloads), 20, what="the click's file")
        self.assertEqual(len(written), 1, files_in(home.downloads))
        self.assertRegex(written[0], r"^frame\d+\.txt$")
        self.assertEqual(files_in(home.downloads), written)
        # One question for the whole group, naming the site and counting the files.
        self.assertEqual(desk.titles().count(MULTIPLE_TITLE), 1)
        message = a11y.wait_for(lambda n: n.role == "label" and self.origin in n.name
                                and "多个文件" in n.name, what="the question's text")
        count = int(re.search(r"目前 (\d+) 个", message.name).group(1))
        self.assertGreaterEqual(count, 1)
        self.assertLessEqual(count, 199)
        print(f"\n200 frames, one click: {requests} requests, {len(written)} file written, "
              f"one question counting {count} files", file=sys.stderr)

        self.press("拒绝")
        self.wait_for_title(MULTIPLE_TITLE, present=False)
        desk.close(window)
        self.assertEqual(proc.wait(15), 0)
        # Once the program has ended, the folder holds what it will hold: the one file.
        self.assertEqual(files_in(home.downloads), written)

        # After a restart the site's answer stands: one file per click, and no question.
        seen = len(site.reports)
        again, window = self.start_main_window(desk, home)
        self.click_button(window, site, after=seen)
        site.wait_for_report("clicked", after=seen)
        self.settle(site)
        wait_until(lambda: len(saved(home.downloads)) == 2, 20, what="the second click's file",
                   seen=lambda: files_in(home.downloads))
        self.assertEqual(desk.titles(), ["Tevlora"])
        desk.close(window)
        self.assertEqual(again.wait(15), 0)
        self.assertEqual(len(files_in(home.downloads)), 2, files_in(home.downloads))

    def test_fifty_downloads_leave_the_window_its_size_and_the_page_its_room(self):
        desk, a11y = self.desk, self.a11y
        home = self.private_home()
        site = self.download_site(BURST_PAGE % 50)
        proc, window = self.start_main_window(desk, home)
        ready = site.wait_for_report("ready")
        wait_until(lambda: "_NET_WM_STATE_MAXIMIZED_VERT" in desk.net_wm_state(window),
                   10, what="the maximized window")
        before = desk.geometry(window)
        self.click_button(window, site)
        self.wait_for_title(MULTIPLE_TITLE, timeout=30)
        self.settle(site)
        self.press("允许")
        wait_until(lambda: len(saved(home.downloads)) == 50, 60,
                   what="the fifty downloads", seen=lambda: files_in(home.downloads))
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
        desk.screenshot(os.path.join(ARTIFACTS, "download_shelf_50.png"))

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


if __name__ == "__main__":
    main()
