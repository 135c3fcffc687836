"""A desktop service that never answers does not freeze the window. Stand-ins on the session
bus take the window's requests and never answer them, while the main-loop probe asks the
program for its window's box every 50 ms:

- a file manager that owns org.freedesktop.FileManager1 takes "show in folder"; once the
  three-second bound has passed the user is told that the file manager did not respond;
- the default handler of the downloaded file is an application started through D-Bus
  (DBusActivatable) that takes the Open call of the download bar's "open" button; once the
  five-second bound has passed the download bar says that the program did not respond;
- a notification server takes a granted page's notification.

The window keeps answering meanwhile.
"""

import os
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness.download_site import LINKS_PAGE, files_in  # noqa: E402
from harness.e2e import EndToEnd, main  # noqa: E402
from harness.file_manager import FileManager  # noqa: E402
from harness.held_service import HeldService  # noqa: E402
from harness.main_loop_probe import MainLoopProbe  # noqa: E402
from harness.waiting import wait_until  # noqa: E402
from test_downloads_and_permissions import NOTIFY_PAGE  # noqa: E402

APPLICATION = "com.ondrik.tevlora"
LONGEST_STALL_MS = 100
TIMED_OUT = "文件管理器在 3 秒内没有响应"
OPEN_TIMED_OUT = "打开此文件的程序在 5 秒内没有响应"

APPLICATION_XML = """<node><interface name="org.freedesktop.Application">
  <method name="Activate"><arg type="a{sv}" direction="in"/></method>
  <method name="Open"><arg type="as" direction="in"/><arg type="a{sv}" direction="in"/></method>
  <method name="ActivateAction">
    <arg type="s" direction="in"/><arg type="av" direction="in"/><arg type="a{sv}" direction="in"/>
  </method>
</interface></node>"""

NOTIFICATIONS_XML = """<node><interface name="org.freedesktop.Notifications">
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  <method name="Notify">
    <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
  </method>
  <method name="CloseNotification"><arg type="u" direction="in"/></method>
</interface></node>"""


def make_default_handler(home, application_id, mime_types):
    """Makes the D-Bus activated application `application_id` the program's default handler of
    `mime_types`, in the private XDG folders of `home`."""
    applications = os.path.join(home.env["XDG_DATA_HOME"], "applications")
    os.makedirs(applications, exist_ok=True)
    with open(os.path.join(applications, application_id + ".desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Hung opener\nNoDisplay=true\n"
                "DBusActivatable=true\nExec=/bin/false %U\n"
                f"MimeType={''.join(t + ';' for t in mime_types)}\n")
    os.makedirs(home.env["XDG_CONFIG_HOME"], exist_ok=True)
    with open(os.path.join(home.env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\n")
        f.writelines(f"{t}={application_id}.desktop\n" for t in mime_types)


class UnansweredDesktop(EndToEnd):
    # AT-SPI reads one accessibility bus per process: the tests share one desktop.
    one_desktop = True
    x11 = True

    def test_show_in_folder_with_a_hung_file_manager_leaves_the_window_responsive(self):
        desk = self.desk
        a11y = self.a11y
        home = self.private_home()
        site = self.download_site(LINKS_PAGE)
        manager = self.enterContext(FileManager(desk, answers=False))
        folder = os.path.join(home.home, "Downloads")
        proc, window = self.start_main_window(desk, home)
        links = site.wait_for_report("links")["links"]
        desk.click_in(window, links["export"])
        wait_until(lambda: "orders.csv" in files_in(folder), 30, what="the export")
        button = a11y.wait_for(lambda n: n.role == "push button"
                               and n.name == "在文件夹中显示", what="show in folder")
        # The probe runs while the file manager keeps the request: the window's own
        # work of showing the message afterwards is not a wait on the desktop.
        with MainLoopProbe(desk, APPLICATION) as probe:
            pressed = time.monotonic()
            button.accessible.do_action(0)
            wait_until(lambda: manager.shown(), 10, what="the file manager's call")
            time.sleep(max(0.0, 2.8 - (time.monotonic() - pressed)))
        message = a11y.wait_for(lambda n: n.role == "label" and TIMED_OUT in n.name,
                                timeout=15, what="the timed-out message")
        told_after = time.monotonic() - pressed
        self.assertEqual(manager.shown(),
                         ["file://" + urllib.parse.quote(folder) + "/orders.csv"])
        self.assertIn(os.path.join(folder, "orders.csv"), message.name)
        print(f"told after {told_after:.2f} s; longest main-loop stall "
              f"{probe.longest_ms} ms over {probe.asked} questions", file=sys.stderr)
        self.assertGreater(probe.asked, 30)
        self.assertGreater(told_after, 2.9)
        self.assertLess(probe.longest_ms, LONGEST_STALL_MS)
        self.assertIsNone(proc.poll(), "the program ended")


    def test_opening_a_download_with_a_hung_handler_leaves_the_window_responsive(self):
        application = "org.tevlora.test.HungOpener"
        desk = self.desk
        a11y = self.a11y
        home = self.private_home()
        site = self.download_site(LINKS_PAGE)
        opener = self.enterContext(HeldService(desk, application, "/org/tevlora/test/HungOpener",
                                               APPLICATION_XML))
        make_default_handler(home, application, ["text/csv", "text/plain"])
        folder = os.path.join(home.home, "Downloads")
        proc, window = self.start_main_window(desk, home)
        links = site.wait_for_report("links")["links"]
        desk.click_in(window, links["export"])
        wait_until(lambda: "orders.csv" in files_in(folder), 30, what="the export")
        button = a11y.wait_for(lambda n: n.role == "push button" and n.name == "打开",
                               what="the download's open button")
        with MainLoopProbe(desk, APPLICATION) as probe:
            pressed = time.monotonic()
            button.accessible.do_action(0)
            wait_until(lambda: opener.calls("Open"), 10, what="the handler's Open call")
            time.sleep(max(0.0, 4.8 - (time.monotonic() - pressed)))
        status = a11y.wait_for(lambda n: n.role == "label" and OPEN_TIMED_OUT in n.name,
                               timeout=15, what="the timed-out status")
        told_after = time.monotonic() - pressed
        uris, _platform_data = opener.calls("Open")[0]
        self.assertEqual(uris, ["file://" + urllib.parse.quote(folder) + "/orders.csv"])
        print(f"open: told after {told_after:.2f} s ({status.name!r}); longest "
              f"main-loop stall {probe.longest_ms} ms over {probe.asked} questions",
              file=sys.stderr)
        self.assertGreater(probe.asked, 50)
        self.assertGreater(told_after, 4.9)
        self.assertLess(probe.longest_ms, LONGEST_STALL_MS)
        self.assertIsNone(proc.poll(), "the program ended")

    def test_a_notification_to_a_hung_server_leaves_the_window_responsive(self):
        desk = self.desk
        a11y = self.a11y
        home = self.private_home()
        site = self.download_site(NOTIFY_PAGE)
        server = self.enterContext(HeldService(desk, "org.freedesktop.Notifications",
                                               "/org/freedesktop/Notifications",
                                               NOTIFICATIONS_XML))
        proc, window = self.start_main_window(desk, home)
        button = site.wait_for_report("before")["button"]
        desk.click(*a11y.page_point(button, "admin"))
        a11y.wait_for(lambda n: n.role == "push button" and n.name == "允许",
                      what="the permission question").accessible.do_action(0)
        self.assertEqual(site.wait_for_report("answer")["permission"], "granted")
        # The probe runs while the server keeps the call, whose time-out is D-Bus's 25 s: a
        # wait on the server would last through it. It starts once the window has settled from
        # the question: for about two seconds after the dialog goes, the main loop has stalls
        # of some hundreds of milliseconds with a server that answers at once too.
        wait_until(lambda: server.calls("Notify"), 10, what="the Notify call")
        time.sleep(3.0)
        with MainLoopProbe(desk, APPLICATION) as probe:
            time.sleep(3.0)
        notified = server.calls("Notify")
        self.assertEqual([(n[3], n[4]) for n in notified], [("orders", "3 new orders")])
        print(f"notification: longest main-loop stall {probe.longest_ms} ms over "
              f"{probe.asked} questions", file=sys.stderr)
        self.assertGreater(probe.asked, 30)
        self.assertLess(probe.longest_ms, LONGEST_STALL_MS)
        self.assertIsNone(proc.poll(), "the program ended")


if __name__ == "__main__":
    main(hang_report_after=560)
