"""Downloads and site permission requests in the real main window.

A stand-in admin site on loopback serves exports as attachments (slowly, so progress shows),
one that drops the connection halfway, hostile suggested names, and pages that start downloads
or ask for notifications without a click. The tests read the download folder of a private
HOME and what the window shows through AT-SPI, on the desktop that TEVLORA_DESKTOP names
(Xvfb with openbox, or headless mutter on Wayland).
"""

import os
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness.download_site import EXPORT, HOSTILE, LINKS_PAGE, files_in  # noqa: E402
from harness.e2e import EXE, EndToEnd, main, running  # noqa: E402
from harness.file_manager import FileManager  # noqa: E402
from harness.notification_server import NotificationServer  # noqa: E402
from harness.waiting import wait_until  # noqa: E402

# Three downloads with no click: a script navigation and two frames.
DRIVE_BY_PAGE = """<!doctype html><meta charset="utf-8"><title>admin</title><p>drive-by</p>
<script>
addEventListener("load", () => {
  // The frames first: a main-frame navigation already under way may cancel their loads.
  for (const name of ["frame1", "frame2"]) {
    const f = document.createElement("iframe");
    f.src = "/file/" + name;
    document.body.append(f);
  }
  setTimeout(() => { location.href = "/file/driveby"; }, 300);
});
</script>"""

# The engine lets a page ask for notifications only from a click.
NOTIFY_PAGE = """<!doctype html><meta charset="utf-8"><title>admin</title>
<button id="ask" style="font-size:40px;margin:40px">notify me</button>
<script>
const report = (data) => fetch("/report", {method: "POST", body: JSON.stringify(data)});
addEventListener("load", () => {
  const r = document.getElementById("ask").getBoundingClientRect();
  report({event: "before", permission: Notification.permission,
          button: {x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2)}});
});
document.getElementById("ask").onclick = async () => {
  const answer = await Notification.requestPermission();
  report({event: "answer", permission: answer});
  if (answer === "granted") new Notification("orders", {body: "3 new orders"});
};
</script>"""



class Downloads(EndToEnd):
    # Each test runs the program with a private HOME and XDG folders of its own.
    one_desktop = True

    def click(self, point):
        self.desk.click(*self.a11y.page_point(point, "admin"))

    def press(self, name):
        super().press(name, roles=("push button", "toggle button"))

    def test_exports_twice_keeps_the_old_file_and_a_broken_download_leaves_nothing(self):
        desk, a11y = self.desk, self.a11y
        home = self.private_home()
        site = self.download_site(LINKS_PAGE)
        manager = self.enterContext(FileManager(desk))
        # No user-dirs file: the folder is ~/Downloads, made by the program.
        folder = os.path.join(home.home, "Downloads")
        self.assertFalse(os.path.exists(folder))
        proc, window = self.start_main_window(desk, home)
        links = site.wait_for_report("links")["links"]

        self.click(links["export"])
        a11y.wait_for(lambda n: "orders.csv — 正在下载" in n.name,
                      what="the download's progress")
        wait_until(lambda: "orders.csv" in files_in(folder), 30, what="the first export")
        a11y.wait_for(lambda n: n.name == "orders.csv — 下载完成",
                      what="the first export's completion")
        self.assertEqual(open(os.path.join(folder, "orders.csv"), "rb").read(), EXPORT)

        # A file of the same name that someone changed since: it stays as it is.
        with open(os.path.join(folder, "orders.csv"), "wb") as f:
            f.write(b"edited by hand")
        self.click(links["export"])
        # While it runs, the partial file never carries a final name.
        wait_until(lambda: any(".part" in n for n in files_in(folder)), 10,
                   what="the partial file")
        self.assertEqual([n for n in files_in(folder) if ".part" not in n],
                         ["orders.csv"])
        wait_until(lambda: "orders (1).csv" in files_in(folder), 30,
                   what="the second export")
        a11y.wait_for(lambda n: n.name == "orders (1).csv — 下载完成",
                      what="the second export's completion")
        self.assertEqual(open(os.path.join(folder, "orders (1).csv"), "rb").read(), EXPORT)
        self.assertEqual(open(os.path.join(folder, "orders.csv"), "rb").read(),
                         b"edited by hand")

        # "Show in folder" goes through the link-opening service to the file manager:
        # on the shelf for the latest download, in its list for the older one.
        self.press("在文件夹中显示")
        wait_until(lambda: len(manager.shown()) == 1, 10, what="the file manager's call")
        self.press("另有 1 个下载")
        wait_until(lambda: len(a11y.find_all(lambda n: n.role == "push button"
                                             and n.name == "在文件夹中显示")) == 3, 10,
                   what="the list of downloads")
        for button in a11y.find_all(lambda n: n.role == "push button"
                                    and n.name == "在文件夹中显示"):
            button.accessible.do_action(0)
        wait_until(lambda: len(manager.shown()) == 4, 10, what="the file manager's calls")
        # The list closes again, so that the next click reaches the page.
        self.press("另有 1 个下载")
        uri = "file://" + urllib.parse.quote(folder)
        self.assertEqual(sorted(set(manager.shown())),
                         [uri + "/orders%20(1).csv", uri + "/orders.csv"])

        self.click(links["broken"])
        a11y.wait_for(lambda n: n.name.startswith("broken.csv — 下载失败")
                      and "未保存任何文件" in n.name, what="the failure message")
        self.assertEqual(files_in(folder), ["orders (1).csv", "orders.csv"])
        # Nothing landed in the home folder itself.
        self.assertEqual([n for n in os.listdir(home.home)
                          if os.path.isfile(os.path.join(home.home, n))], [])
        desk.close(window)
        self.assertEqual(proc.wait(15), 0)

    def test_hostile_suggested_names_land_inside_the_folder_under_safe_names(self):
        desk, a11y = self.desk, self.a11y
        home = self.private_home()
        site = self.download_site(LINKS_PAGE)
        # The configured XDG download folder.
        folder = os.path.join(home.home, "Files", "Incoming")
        config = os.path.join(home.home, "config")
        os.makedirs(config)
        with open(os.path.join(config, "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="$HOME/Files/Incoming"\n')
        proc, window = self.start_main_window(desk, home)
        links = site.wait_for_report("links")["links"]
        for path in HOSTILE:
            self.click(links[path.rsplit("/", 1)[1]])
            body = b"hostile " + path.encode()
            wait_until(lambda: any(open(os.path.join(folder, n), "rb").read() == body
                                   for n in files_in(folder)
                                   if ".part" not in n), 20,
                       what=f"the download of {path}")
        names = files_in(folder)
        expected = {v[1] for v in HOSTILE.values() if v[1]}
        self.assertLessEqual(expected, set(names))
        self.assertEqual(len(names), len(HOSTILE), names)
        long = [n for n in names if n.startswith("报")]
        self.assertEqual(len(long), 1, names)
        self.assertTrue(long[0].endswith(".csv"), long)
        self.assertLessEqual(len(long[0].encode()), 200)
        control = [n for n in names if n.startswith("a") and n.endswith(".txt")]
        self.assertEqual(len(control), 1, names)
        self.assertFalse(any(ord(c) < 0x20 or ord(c) == 0x7F for c in control[0]))
        for name in ("x", ".bashrc", "Files/x"):
            self.assertFalse(os.path.exists(os.path.join(home.home, name)), name)
        # A run of blanks is one space, and the shelf shows the name's real extension
        # whole, on screen, whatever it elides of the rest.
        self.assertIn("report.pdf .exe", names)
        a11y.wait_for(lambda n: n.name == "report.pdf .exe — 下载完成",
                      what="the latest download on the shelf")
        showing = a11y._atspi.StateType.SHOWING
        extension = a11y.wait_for(lambda n: n.role == "label" and n.name == ".exe"
                                  and n.accessible.get_state_set().contains(showing),
                                  what="the extension on the shelf")
        x, y, width, height = extension.box()
        self.assertGreater(width, 10)
        self.assertTrue(0 <= x and x + width <= desk.size[0] and y + height <= desk.size[1],
                        extension.box())
        desk.close(window)
        self.assertEqual(proc.wait(15), 0)

    def test_downloads_without_a_click_wait_for_the_users_yes(self):
        desk, a11y = self.desk, self.a11y
        home = self.private_home()
        site = self.download_site(DRIVE_BY_PAGE)
        folder = os.path.join(home.home, "Downloads")
        proc, window = self.start_main_window(desk, home)
        a11y.wait_for(lambda n: n.role == "label" and "想要下载文件" in n.name,
                      what="the download question")
        wait_until(lambda: {"/file/driveby", "/file/frame1", "/file/frame2"}
                   <= set(site.requests), 10, what="the three requests")
        time.sleep(2)
        self.assertEqual(files_in(folder), [])
        # One question for the burst.
        self.assertEqual(len(a11y.find_all(
            lambda n: n.role == "label" and "想要下载文件" in n.name)), 1)
        self.assertEqual(desk.titles(), ["Tevlora", "下载文件"])
        self.press("允许下载")
        wait_until(lambda: len(files_in(folder)) == 1
                   and ".part" not in files_in(folder)[0], 10,
                   what="the allowed download")
        allowed = files_in(folder)[0]
        self.assertIn(allowed, ["driveby.txt", "frame1.txt", "frame2.txt"])
        time.sleep(1)
        self.assertEqual(files_in(folder), [allowed])
        desk.close(window)
        self.assertEqual(proc.wait(15), 0)


class SitePermissions(EndToEnd):
    one_desktop = True

    def ask(self, site, after):
        button = site.wait_for_report("before", after=after)["button"]
        self.desk.click(*self.a11y.page_point(button, "admin"))

    def test_a_notification_request_asks_once_and_the_answer_survives_a_restart(self):
        port = self.port
        desk, a11y = self.desk, self.a11y
        home = self.private_home()
        site = self.download_site(NOTIFY_PAGE)
        notifications = self.enterContext(NotificationServer(desk))
        proc, window = self.start_main_window(desk, home)
        self.assertEqual(site.wait_for_report("before")["permission"], "default")
        self.ask(site, 0)
        a11y.wait_for(lambda n: n.role == "label" and f"http://127.0.0.1:{port}" in n.name
                      and "通知" in n.name, what="the permission question")
        # The accessibility tree can have the question before the window manager lists it.
        self.wait_for_title("网站权限请求")
        self.assertEqual(desk.titles(),
                         ["Tevlora", "网站权限请求"])
        a11y.wait_for(lambda n: n.role == "push button" and n.name == "允许"
                      ).accessible.do_action(0)
        self.assertEqual(site.wait_for_report("answer")["permission"], "granted")
        # The granted page's notification reaches the desktop's notification server.
        shown = notifications.wait_for(lambda n: n["summary"] == "orders")
        self.assertEqual(shown["body"], "3 new orders")
        desk.close(window)
        self.assertEqual(proc.wait(15), 0)

        seen = len(site.reports)
        again, window = self.start_main_window(desk, home)
        self.assertEqual(site.wait_for_report("before", after=seen)["permission"],
                         "granted")
        self.ask(site, seen)
        self.assertEqual(site.wait_for_report("answer", after=seen)["permission"],
                         "granted")
        time.sleep(1)
        self.assertEqual(desk.titles(), ["Tevlora"])
        desk.close(window)
        self.assertEqual(again.wait(15), 0)

    def test_a_closed_question_means_no_and_is_asked_again_after_a_restart(self):
        desk = self.desk
        home = self.private_home()
        site = self.download_site(NOTIFY_PAGE)
        for run in range(2):
            seen = len(site.reports)
            with running(desk, [EXE], env=home.env) as proc:
                window = desk.wait_for_window("Tevlora")
                self.assertEqual(site.wait_for_report("before", after=seen)["permission"],
                                 "default")
                self.ask(site, seen)
                question = wait_until(lambda: [w for w, t in desk.client_windows()
                                               if t == "网站权限请求"], what="the question")
                desk.close(question[0])
                self.assertEqual(site.wait_for_report("answer", after=seen)["permission"],
                                 "denied")
                desk.close(window)
                self.assertEqual(proc.wait(15), 0)


if __name__ == "__main__":
    main()
