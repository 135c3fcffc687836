"""What every Weft window does off the happy path, in the real program's main window on the
loopback stand-in of the administration site: recovery from a killed web process and from an
unreachable site, the reload, find and print keys, the origin bar on another origin, and a
window opened by the page. On the desktop that TEVLORA_DESKTOP names: Xvfb with openbox, or
headless mutter on Wayland.
"""

import http.server
import os
import signal
import ssl
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness import pki  # noqa: E402
from harness.e2e import ARTIFACTS, EXE, EndToEnd, main  # noqa: E402
from harness.processes import process_tree  # noqa: E402
from harness.waiting import wait_until  # noqa: E402

# Reports its load, where its button is, and what the page has selected.
REPORTING = """<script>
function report(data) {
  fetch("/report", {method: "POST", headers: {"content-type": "application/json"},
                    body: JSON.stringify(Object.assign({path: location.pathname}, data))});
}
window.addEventListener("load", () => {
  const button = document.querySelector("button");
  const box = button ? button.getBoundingClientRect() : null;
  report({event: "load", button: box && {x: Math.round(box.x + box.width / 2),
                                         y: Math.round(box.y + box.height / 2)}});
});
document.addEventListener("selectionchange", () => {
  const selection = document.getSelection();
  const holder = selection.anchorNode && selection.anchorNode.parentElement;
  report({event: "selection", text: String(selection), where: holder ? holder.id : ""});
});
window.addEventListener("message", (e) => report({event: "message", data: e.data,
                                                  origin: e.origin}));
</script>"""

FIND_PAGE = ("<!doctype html><title>find</title><p id='one'>Orders waiting: pelargonium.</p>"
             "<p id='two'>Back orders: pelargonium.</p><p id='three'>Returns: pelargonium.</p>"
             + REPORTING)
OPENER_PAGE = ("<!doctype html><title>opener</title>"
               "<button style='font-size:40px;margin:60px' onclick=\"window.open('/child', "
               "'child', 'width=520,height=410')\">open</button>" + REPORTING)
# A child that says goodbye to its opener and closes itself.
CLOSING_PAGE = ("<!doctype html><title>Closing child</title><p>closing</p><script>"
                "window.opener.postMessage('closing', '*');"
                "setTimeout(() => window.close(), 500);</script>")
# The child page asks for a native operation too: its window has a label of its own, which no
# grant names, and it is a remote page anyway.
CHILD_PAGE = ("<!doctype html><title>Child page</title><p>child</p><script>"
              "window.opener.postMessage('hello from the child', '*');"
              "window.__WEFT_INVOKE__('plugin:app|version', {}).then("
              "  (v) => window.opener.postMessage({call: 'allowed', value: v}, '*'),"
              "  (e) => window.opener.postMessage({call: String(e)}, '*'));"
              "</script>")


def web_processes(proc):
    found = []
    for pid in process_tree(proc.pid):
        try:
            with open(f"/proc/{pid}/comm") as f:
                if f.read().strip().startswith("WebKitWebProces"):
                    found.append(pid)
        except OSError:
            continue
    return found


class WindowDefaults(EndToEnd):
    # One desktop for all: the accessibility bindings read one session per process.
    one_desktop = True

    def key(self, window, key):
        self.desk.activate(window)
        self.desk.key(key)

    def shot(self, name):
        self.desk.screenshot(self.desk.artifact(ARTIFACTS, name))

    def loads(self, site, path="/", after=0, timeout=30):
        return site.wait_for_report(
            lambda r: r.get("event") == "load" and r.get("path") == path, timeout, after)

    def kill_web_process(self, proc):
        pids = wait_until(lambda: web_processes(proc), what="the web process")
        os.kill(pids[0], signal.SIGKILL)
        return pids[0]

    def click_link(self, desk, a11y, name):
        link = a11y.wait_for(lambda n: n.role in ("link", "push button") and n.name == name,
                             what=f"{name!r}")
        desk.click(*link.centre())

    def test_a_killed_web_process_reloads_and_a_second_kill_shows_the_error_page(self):
        desk, a11y = self.desk, self.a11y
        site = self.admin_site()
        proc = self.launch(desk, [EXE])
        desk.wait_for_window("Tevlora")
        self.loads(site)
        seen = len(site.reports)
        first = self.kill_web_process(proc)
        killed_at = time.monotonic()
        self.loads(site, after=seen, timeout=10)
        print(f"page back {time.monotonic() - killed_at:.2f} s after the kill")
        wait_until(lambda: web_processes(proc) and first not in web_processes(proc),
                   what="a new web process")

        seen = len(site.reports)
        self.kill_web_process(proc)
        a11y.wait_for(lambda n: n.role == "heading" and n.name == "页面已停止运行",
                      what="the crash page")
        time.sleep(3)
        self.assertEqual([r for r in site.reports[seen:] if r.get("event") == "load"],
                         [], "the page was reloaded in a loop")
        self.shot("crash_page")
        self.click_link(desk, a11y, "重新加载")
        self.loads(site, after=seen, timeout=10)
        desk.close(desk.wait_for_window("Tevlora"))
        self.assertEqual(proc.wait(15), 0)

    def test_a_site_down_at_start_shows_the_error_page_and_loads_once_it_is_up(self):
        desk, a11y = self.desk, self.a11y
        proc = self.launch(desk, [EXE])
        desk.wait_for_window("Tevlora")
        a11y.wait_for(lambda n: n.role == "heading" and n.name == "无法打开页面",
                      what="the error page")
        a11y.wait_for(lambda n: n.role == "link" and n.name == "重试",
                      what="the retry button")
        time.sleep(1)  # let the page be painted
        self.shot("load_failed_page")
        # Retries fail 2 s and 6 s after the failure; the next is due 8 s after that.
        time.sleep(7)
        site = self.admin_site()
        up_at = time.monotonic()
        self.click_link(desk, a11y, "重试")
        self.loads(site, timeout=4)
        print(f"page loaded {time.monotonic() - up_at:.2f} s after the site came up "
              f"and the retry button was pressed")
        desk.close(desk.wait_for_window("Tevlora"))
        self.assertEqual(proc.wait(15), 0)

    def test_reload_find_and_print_keys(self):
        desk, a11y = self.desk, self.a11y
        site = self.admin_site()
        site.pages["/find"] = FIND_PAGE
        site.redirects["/"] = "/find"
        proc = self.launch(desk, [EXE])
        window = desk.wait_for_window("Tevlora")
        self.loads(site, "/find")
        for key in ("F5", "ctrl+r", "ctrl+shift+r"):
            seen = len(site.reports)
            self.key(window, key)
            self.loads(site, "/find", after=seen, timeout=10)

        self.key(window, "ctrl+f")
        a11y.wait_for(lambda n: n.role == "push button" and n.name == "下一个",
                      what="the find bar")
        desk.type_text("pelargonium")

        def selected(where, after=0):
            site.wait_for_report(lambda r: r.get("event") == "selection"
                                 and r.get("text", "").lower() == "pelargonium"
                                 and r.get("where") == where, timeout=10, after=after)

        selected("one")
        time.sleep(1)  # let the page be painted
        self.shot("find_bar")
        for button, where in (("下一个", "two"), ("下一个", "three"), ("上一个", "two")):
            seen = len(site.reports)
            a11y.wait_for(lambda n: n.role == "push button" and n.name == button
                          ).accessible.do_action(0)
            selected(where, seen)
        self.key(window, "ctrl+f")  # back to the bar's entry
        desk.key("Escape")
        bar = a11y.wait_for(lambda n: n.role == "push button" and n.name == "下一个")
        wait_until(lambda: not bar.accessible.get_state_set().contains(
            a11y._atspi.StateType.SHOWING), 10, what="the find bar to close")

        self.key(window, "ctrl+p")
        dialog = wait_until(lambda: [w for w, t in desk.client_windows() if t != "Tevlora"],
                            what="the print dialog")
        desk.close(dialog[0])
        wait_until(lambda: len(desk.client_windows()) == 1, what="the dialog to close")
        desk.close(window)
        self.assertEqual(proc.wait(15), 0)

    def test_another_origin_shows_the_origin_bar_and_its_button_goes_home(self):
        desk, a11y = self.desk, self.a11y
        site = self.admin_site()
        away = f"http://localhost:{self.port}/second"
        site.pages["/away"] = (f"<!doctype html><title>away</title>"
                               f"<script>location.replace({away!r})</script>")
        site.pages["/second"] = ("<!doctype html><title>second</title><p>elsewhere</p>"
                                 + REPORTING)
        site.redirects["/"] = "/away"
        proc = self.launch(desk, [EXE])
        window = desk.wait_for_window("Tevlora")
        self.loads(site, "/second")
        origin = f"http://localhost:{self.port}"
        label = a11y.wait_for(lambda n: n.role == "label" and n.name == origin,
                              what="the origin bar")
        time.sleep(1)  # let the page be painted
        self.shot("origin_bar")
        self.assertEqual(desk.titles(), ["Tevlora"])

        del site.redirects["/"]
        seen = len(site.reports)
        self.click_link(desk, a11y, "返回首页")
        site.wait_for_report(lambda r: r.get("event") == "load" and r.get("path") == "/",
                             after=seen)
        wait_until(lambda: not label.accessible.get_state_set().contains(
            a11y._atspi.StateType.SHOWING), 10, what="the bar to hide")
        self.assertEqual(desk.titles(), ["Tevlora"])
        desk.close(window)
        self.assertEqual(proc.wait(15), 0)

    def test_a_window_opened_after_a_click_reaches_its_opener_and_closes_with_it(self):
        desk, a11y = self.desk, self.a11y
        site = self.admin_site()
        site.pages["/opener"] = OPENER_PAGE
        site.pages["/child"] = CHILD_PAGE
        site.redirects["/"] = "/opener"
        proc = self.launch(desk, [EXE])
        window = desk.wait_for_window("Tevlora")
        loaded = self.loads(site, "/opener")
        desk.click(*a11y.page_point(loaded["button"], "opener"))
        child = desk.wait_for_window("Child page")
        # The opener reports each message with a fetch of its own, so the two reports may
        # arrive in either order.
        message = site.wait_for_report(lambda r: r.get("event") == "message"
                                       and r["data"] == "hello from the child")
        self.assertEqual(message["origin"], f"http://127.0.0.1:{self.port}")
        call = site.wait_for_report(lambda r: r.get("event") == "message"
                                    and isinstance(r["data"], dict))
        self.assertIn("Command plugin:app|version not allowed by ACL", call["data"]["call"])
        self.assertEqual(desk.window_size(child), (520, 410))
        if not desk.is_wayland:  # Wayland has no reading of a window's owner
            self.assertIn(hex(window)[2:], desk.xprop(child, "WM_TRANSIENT_FOR"))
        time.sleep(1)  # let the page be painted
        self.shot("child_window")

        desk.close(window)
        self.assertEqual(proc.wait(15), 0)
        self.assertEqual(desk.client_windows(), [])

    def test_a_child_window_that_closes_itself_leaves_its_opener(self):
        desk, a11y = self.desk, self.a11y
        site = self.admin_site()
        site.pages["/opener"] = OPENER_PAGE.replace("'/child'", "'/closing'")
        site.pages["/closing"] = CLOSING_PAGE
        site.redirects["/"] = "/opener"
        proc = self.launch(desk, [EXE])
        window = desk.wait_for_window("Tevlora")
        point = self.loads(site, "/opener")["button"]
        desk.click(*a11y.page_point(point, "opener"))
        desk.wait_for_window("Closing child")
        site.wait_for_report(lambda r: r.get("event") == "message"
                             and r.get("data") == "closing")
        wait_until(lambda: desk.titles() == ["Tevlora"], 10,
                   what="the child to close itself")
        self.assertIsNone(proc.poll())
        desk.close(window)
        self.assertEqual(proc.wait(15), 0)

    def test_an_untrusted_certificate_gets_its_own_page_and_no_way_past_it(self):
        desk, a11y = self.desk, self.a11y
        served = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                served.append(self.path)
                self.send_response(200)
                self.send_header("content-length", "0")
                self.end_headers()

        directory = self.enterContext(tempfile.TemporaryDirectory())
        paths = pki.unknown_ca(directory)
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(paths["cert"], paths["key"])
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        server.socket = tls.wrap_socket(server.socket, server_side=True)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        address = f"https://localhost:{server.server_address[1]}/"
        site = self.admin_site()
        site.pages["/away"] = (f"<!doctype html><title>away</title>"
                               f"<script>location.replace({address!r})</script>")
        site.redirects["/"] = "/away"
        proc = self.launch(desk, [EXE])
        window = desk.wait_for_window("Tevlora")
        a11y.wait_for(
            lambda n: n.role == "heading" and n.name == "连接不安全",
            what="the certificate page")
        time.sleep(1)  # let the page be painted
        self.shot("certificate_page")
        links = [n.name for n in a11y.find_all(lambda n: n.role == "link")]
        self.assertEqual(links, ["重试"])
        time.sleep(2)
        self.assertEqual(served, [])
        self.assertEqual(desk.titles(), ["Tevlora"])
        desk.close(window)
        self.assertEqual(proc.wait(15), 0)


if __name__ == "__main__":
    main()
