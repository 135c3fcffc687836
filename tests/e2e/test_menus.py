"""The menu service in a real WebKitGTK window: a local page in `main` builds a window menu, and
the menu bar, its items and their state are read and pressed through AT-SPI as assistive
technology would.

The program is the bridge probe program (tests/programs/bridge_pages.cpp): the real start-up
with the product definition, the main window on tests/pages/bridge/menus.html. The page reports
every outcome to the loopback stand-in of the administration site. The administration site's
refusal of menu calls is checked in test_page_bridge.py with the other refusals.
"""

import os
import struct
import sys
import tempfile
import time
import urllib.parse
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness.e2e import ARTIFACTS, EndToEnd, main, program  # noqa: E402
from harness.waiting import wait_until  # noqa: E402

PROGRAM = program("tevlora_bridge_pages")
# 3700 x 3600 RGBA: 53 MB of pixels once decoded.
BIG_ICON = (3700, 3600)


def write_png(path, width, height):
    """An opaque orange PNG of the given size."""
    row = b"\x00" + bytes((255, 128, 0, 255)) * width
    pixels = zlib.compress(row * height, 6)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        out.write(chunk(b"IDAT", pixels))
        out.write(chunk(b"IEND", b""))


def checked(node, atspi):
    return node.accessible.get_state_set().contains(atspi.StateType.CHECKED)


def sensitive(node, atspi):
    return node.accessible.get_state_set().contains(atspi.StateType.SENSITIVE)


class Menus(EndToEnd):
    x11 = True

    def test_a_local_page_builds_a_window_menu_that_assistive_technology_reads_and_presses(self):
        port = self.port
        folder = self.enterContext(tempfile.TemporaryDirectory(prefix="tevlora-menus-"))
        desk = self.desktop()
        site = self.admin_site()
        icon = os.path.join(folder, "large.png")
        write_png(icon, *BIG_ICON)
        url = "weft://localhost/menus.html#" + urllib.parse.urlencode(
            {"report": f"http://127.0.0.1:{port}/report", "icon": icon})
        proc = self.launch(desk, [PROGRAM], env={"TEVLORA_TEST_MAIN_URL": url})
        desk.wait_for_window("Tevlora")
        built = site.wait_for_report(lambda r: r.get("event") in ("built", "failed"),
                                     timeout=120)
        self.assertEqual(built["event"], "built", built)
        results = built["results"]
        self.assertEqual(results["window_menu"], {"ok": True, "value": None})
        self.assertEqual(results["big_image"],
                         {"ok": True, "value": {"width": BIG_ICON[0],
                                                "height": BIG_ICON[1]}})
        self.assertEqual(results["logo"], {"ok": True, "value": None})
        self.assertEqual(results["image_close"], {"ok": True, "value": None})
        self.assertEqual(results["unknown"],
                         {"ok": False, "error": "resource id 999999 is invalid"})
        self.assertEqual(results["in_itself"], {
            "ok": False, "error": 'the submenu "export" cannot be put inside itself'})
        self.assertEqual(results["out_of_range"], {
            "ok": False, "error": "position 99 is out of range: the menu holds 4 items"})
        self.assertEqual(results["cycle"], {
            "ok": False, "error": 'the submenu "loose" encloses the menu it would go into'})
        self.assertEqual(results["remove_once"], {"ok": True, "value": None})
        self.assertEqual(results["remove_twice"], {
            "ok": False, "error": 'the item "spare" is not in the menu "loose"'})
        self.assertEqual(results["mac_help"], {
            "ok": False,
            "error": "the application's help menu exists on macOS only: this platform "
                     "has none"})
        self.assertEqual(results["big_items"], {"ok": True, "value": 10000})
        self.assertEqual(results["big_closed"]["ok"], False)
        self.assertRegex(results["big_closed"]["error"], r"^resource id \d+ is invalid$")
        self.assertEqual(results["get"], {"ok": True, "value": {
            "rid": results["csv_rid"], "id": "export-csv", "kind": "normal"}})

        a11y = self.a11y
        atspi = a11y._atspi
        bar = a11y.wait_for(lambda n: n.role == "menu bar", what="the window's menu bar")
        self.assertEqual([(n.role, n.name) for n in bar.children()],
                         [("menu", "订单"), ("menu", "工具")])
        orders, tools = bar.children()
        self.assertEqual([(n.role, n.name) for n in orders.children()],
                         [("menu item", "新建订单"), ("check menu item", "显示已归档"),
                          ("separator", ""), ("menu", "导出")])
        self.assertEqual([(n.role, n.name) for n in orders.children()[3].children()],
                         [("menu item", "CSV")])
        self.assertEqual([(n.role, n.name) for n in tools.children()],
                         [("menu item", "更新菜单"), ("menu item", "弹出菜单"),
                          ("menu item", "徽标"), ("menu item", "退出 Tevlora")])
        new_order, archived = orders.children()[:2]
        self.assertFalse(checked(archived, atspi))
        desk.screenshot(os.path.join(ARTIFACTS, "menus_window_menu.png"))

        def press(node, expected_id):
            seen = len(site.reports)
            node.accessible.do_action(0)
            site.wait_for_report(lambda r: r.get("event") == "menu"
                                 and r.get("id") == expected_id, after=seen)

        press(new_order, "new-order")
        press(archived, "show-archived")
        wait_until(lambda: checked(archived, atspi), what="the check item to be checked")

        # The page changes text, state and enabled state; AT-SPI reads the change.
        seen = len(site.reports)
        press(tools.children()[0], "update")
        site.wait_for_report(lambda r: r.get("event") == "updated", after=seen)
        wait_until(lambda: orders.children()[0].name == "创建订单",
                   what="the new text")
        wait_until(lambda: not checked(orders.children()[1], atspi),
                   what="the check item to be cleared by the page")
        csv = orders.children()[3].children()[0]
        wait_until(lambda: not sensitive(csv, atspi), what="CSV to be disabled")
        self.assertTrue(sensitive(orders.children()[0], atspi))
        desk.screenshot(os.path.join(ARTIFACTS, "menus_changed.png"))

        # The accelerator works in the window, as the keyboard gives it.
        seen = len(site.reports)
        desk.run(["xdotool", "key", "ctrl+n"])
        site.wait_for_report(lambda r: r.get("event") == "menu"
                             and r.get("id") == "new-order", after=seen)

        # A menu the page pops up over itself, and an item pressed in it.
        seen = len(site.reports)
        press(tools.children()[1], "popup")
        shown = site.wait_for_report(lambda r: r.get("event") == "popup", after=seen)
        self.assertEqual(shown["result"], {"ok": True, "value": None})
        item = a11y.wait_for(lambda n: n.role == "menu item" and n.name == "弹出项",
                             what="the pop-up's item")
        desk.screenshot(os.path.join(ARTIFACTS, "menus_popup.png"))
        press(item, "popup-item")

        # A predefined item carries out its action: quit ends the program normally.
        seen = len(site.reports)
        tools.children()[3].accessible.do_action(0)
        self.assertEqual(proc.wait(20), 0)
        time.sleep(0.5)
        self.assertFalse([r for r in site.reports[seen:] if r.get("event") == "menu"])


if __name__ == "__main__":
    main()
