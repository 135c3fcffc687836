"""Tray icons made by a local page in the real program, seen from the desktop's side: a
stand-in StatusNotifierWatcher on the session bus sees the icon register, a host's reading of
the item shows the page's title, tooltip and image, the item's activation and scrolling reach the
page as events, and removing the icon takes it off the bus. Without a watcher (and without an
XEmbed tray, as under openbox or on Wayland) the page is told that the desktop shows no tray
icons.

The program under test is the bridge probe program (tests/programs/bridge_pages.cpp) showing
tests/pages/bridge/tray.html in its main window.
"""

import glob
import os
import sys
import tempfile
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness.e2e import EndToEnd, main, program  # noqa: E402
from harness.status_notifier import StatusNotifierItem, StatusNotifierWatcher  # noqa: E402
from harness.waiting import wait_until  # noqa: E402

import gi  # noqa: E402  (there under the system interpreter, which harness.e2e runs)

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, GLib  # noqa: E402

PROGRAM = program("tevlora_bridge_pages")
NO_TRAY = ("the desktop shows no tray icons: nothing on the session bus provides "
           "org.kde.StatusNotifierWatcher and the display has no XEmbed system tray")


def pixels(path):
    """(width, height, RGBA bytes) of an image file."""
    image = GdkPixbuf.Pixbuf.new_from_file(path)
    if not image.get_has_alpha():
        image = image.add_alpha(False, 0, 0, 0)
    width, height, stride = image.get_width(), image.get_height(), image.get_rowstride()
    data = image.get_pixels()
    return width, height, b"".join(data[row * stride:row * stride + width * 4]
                                   for row in range(height))


def menu_labels(layout):
    """[(label, children)] of a dbusmenu layout's items (id, properties, children)."""
    return [(child[1].get("label", ""), menu_labels(child)) for child in layout[2]
            if child[1].get("visible", True) and child[1].get("type") != "separator"]


def menu_item_id(layout, label):
    for child in layout[2]:
        if child[1].get("label") == label:
            return child[0]
        found = menu_item_id(child, label)
        if found is not None:
            return found
    return None


class TrayIcons(EndToEnd):
    def page_url(self, **fragment):
        fragment["report"] = f"http://127.0.0.1:{self.port}/report"
        return "weft://localhost/tray.html#" + urllib.parse.urlencode(fragment)

    @staticmethod
    def step(site, name):
        return site.wait_for_report(lambda r: r.get("scenario") == "tray"
                                    and r.get("event") == name)["results"]

    @staticmethod
    def tray_events(site):
        return [(r["name"], r["payload"]) for r in site.reports if r.get("event") == "tray-event"]

    def test_an_icon_registers_shows_the_pages_state_reports_input_and_goes(self):
        temp = self.enterContext(tempfile.TemporaryDirectory(prefix="tevlora-tray-"))
        desk = self.desktop(x11=True)
        watcher = self.enterContext(StatusNotifierWatcher(desk))
        site = self.admin_site()
        proc = self.launch(desk, [PROGRAM],
                           env={"TEVLORA_TEST_MAIN_URL": self.page_url(temp=temp)})
        window = desk.wait_for_window("Tevlora")
        made = self.step(site, "made")
        self.assertTrue(made["orders"]["ok"], made["orders"])
        rid = made["orders"]["value"]["rid"]
        self.assertEqual(made["orders"]["value"]["id"], "orders")
        self.assertTrue(made["kept"]["ok"], made["kept"])
        self.assertEqual(made["get_by_id"], {"ok": True, "value": rid})
        self.assertEqual(made["get_unknown"], {"ok": True, "value": None})
        self.assertEqual(made["duplicate"],
                         {"ok": False, "error": 'a tray icon with id "orders" exists'})
        self.assertEqual(made["remove_unknown"], {
            "ok": False, "error": 'there is no tray icon with id "nothing"'})
        self.assertEqual(made["relative_temp"], {
            "ok": False, "error": "the tray icon's temporary folder must be an absolute "
                                  'path, not "icons"'})
        self.assertEqual(made["file_temp"], {
            "ok": False, "error": "the tray icon's temporary folder \"/etc/hostname\" is "
                                  "not an existing folder"})
        self.assertEqual(made["unknown_rid"], {
            "ok": False, "error": "there is no tray icon with resource id 999999"})

        # Both icons registered with the watcher; read the first as a host would.
        registered = [e for e in watcher.events() if e["event"] == "registered"]
        wait_until(lambda: len([e for e in watcher.events()
                                if e["event"] == "registered"]) == 2,
                   what="two registered items")
        registered = [e["service"] for e in watcher.events() if e["event"] == "registered"]
        orders_service = next(s for s in registered if s.endswith(f"_tray_{rid}"))
        item = StatusNotifierItem(desk, orders_service)
        self.assertEqual(item.get("Title"), "Tevlora orders")
        self.assertEqual(item.get("Status"), "Active")
        self.assertEqual(item.get("ToolTip"), ("", [], "3 new orders", ""))
        self.assertIs(item.get("ItemIsMenu"), False)
        everything = item.get_all()
        self.assertEqual(everything["ToolTip"], ("", [], "3 new orders", ""))
        self.assertEqual(everything["Title"], "Tevlora orders")
        image = os.path.join(item.get("IconThemePath"), item.get("IconName") + ".png")
        self.assertEqual(pixels(image), (2, 2, bytes([255, 0, 0, 255, 0, 255, 0, 255,
                                                      0, 0, 255, 255, 255, 255, 255, 128])))
        first_image = image
        # The page's menu is exported over com.canonical.dbusmenu.
        labels = menu_labels(item.menu_layout())
        self.assertEqual(labels, [("Open orders", []), ("More", [("Archive", [])])])

        # Activation with either button, the wheel and a menu choice reach the page.
        item.call("Activate", "(ii)", (120, 7))
        item.call("SecondaryActivate", "(ii)", (121, 8))
        item.call("Scroll", "(is)", (-2, "vertical"))
        item.click_menu_item(menu_item_id(item.menu_layout(), "Archive"))
        changed = self.step(site, "changed")
        base = {"id": "orders", "rid": rid}
        expected = [
            ("weft:tray:click", dict(base, button="left", position={"x": 120, "y": 7})),
            ("weft:tray:click", dict(base, button="middle",
                                     position={"x": 121, "y": 8})),
            ("weft:tray:scroll", dict(base, delta=-2, orientation="vertical")),
            ("weft:tray:menu", dict(base, item="archive")),
        ]
        # The library's own methods, the filter's and the menu's are answered apart, so
        # their events come in no fixed order.
        wait_until(lambda: len(self.tray_events(site)) >= len(expected),
                   what="the tray events")
        self.assertCountEqual(self.tray_events(site), expected)

        # The page changed everything: a 3700 x 3600 image shows at 256 pixels, from the
        # page's folder, and the first image file is gone.
        self.assertEqual(changed["large_size"],
                         {"ok": True, "value": {"width": 3700, "height": 3600}})
        for label in ("set_temp_dir", "set_icon", "release_large", "set_title",
                      "set_tooltip", "set_menu_on_left", "set_template", "rename_item"):
            self.assertEqual(changed[label], {"ok": True, "value": None}, label)
        self.assertEqual(changed["bad_temp"], {
            "ok": False, "error": "the tray icon's temporary folder must be an absolute "
                                  'path, not "relative"'})
        self.assertEqual(item.get("Title"), "Tevlora: nothing new")
        self.assertEqual(item.get("ToolTip"), ("", [], "No new orders", ""))
        self.assertIs(item.get("ItemIsMenu"), True)
        # The model's change reached the exported menu.
        wait_until(lambda: menu_labels(item.menu_layout())[0] == ("Show orders", []),
                   what="the renamed menu item")
        self.assertEqual(item.get("IconThemePath"), temp)
        image = os.path.join(temp, item.get("IconName") + ".png")
        width, height, rgba = pixels(image)
        self.assertEqual((width, height), (256, 249))
        self.assertEqual(rgba[:4], bytes([0, 255, 0, 255]))
        self.assertFalse(os.path.exists(first_image))
        self.assertEqual(os.listdir(temp), [os.path.basename(image)])

        # Activated once more, the page removes the icon: it leaves the bus, the watcher
        # sees it go, and its image file goes with it.
        item.call("Activate", "(ii)", (0, 0))
        removed = self.step(site, "removed")
        self.assertEqual(removed["remove"], {"ok": True, "value": None})
        self.assertEqual(removed["remove_again"], {
            "ok": False, "error": 'there is no tray icon with id "orders"'})
        self.assertEqual(removed["set_after"], {
            "ok": False, "error": f"there is no tray icon with resource id {rid}"})
        self.assertEqual(removed["get_after"], {"ok": True, "value": None})
        watcher.wait_for("unregistered", service=orders_service)
        with self.assertRaises(GLib.Error):
            item.get("Title")
        self.assertEqual(os.listdir(temp), [])

        # The other icon stays until the program ends; then its private folder goes.
        kept = next(s for s in registered if s != orders_service)
        self.assertEqual(StatusNotifierItem(desk, kept).get("Title"), "kept")
        runtime = desk.env["XDG_RUNTIME_DIR"]
        self.assertEqual(len(glob.glob(os.path.join(runtime, "*-tray-*"))), 1)
        desk.close(window)
        self.assertEqual(proc.wait(15), 0)
        watcher.wait_for("unregistered", service=kept)
        self.assertEqual(glob.glob(os.path.join(runtime, "*-tray-*")), [])

    def test_without_a_watcher_the_page_is_told_there_is_no_tray(self):
        # On either desktop: a Wayland display has no XEmbed tray either.
        desk = self.desktop()
        site = self.admin_site()
        proc = self.launch(desk, [PROGRAM],
                           env={"TEVLORA_TEST_MAIN_URL": self.page_url(temp="/")})
        window = desk.wait_for_window("Tevlora")
        made = self.step(site, "made")
        self.assertEqual(made["orders"], {"ok": False, "error": NO_TRAY})
        self.assertEqual(made["kept"], {"ok": False, "error": NO_TRAY})
        self.assertEqual(made["get_by_id"], {"ok": True, "value": None})
        self.assertEqual(proc.poll(), None)
        desk.close(window)
        self.assertEqual(proc.wait(15), 0)


if __name__ == "__main__":
    main()
