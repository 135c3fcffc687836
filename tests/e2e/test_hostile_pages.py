"""Hostile pages on the administration site: every way a remote page in the main window could try
to reach native code or the private origin weft://localhost, and what stopped each.

The pages (tests/pages/hostile) run their attempts and report what they saw to the loopback
stand-in of the administration site; the tests then check that nothing native happened: the
window keeps its title and its maximized state, no second window or dialog appears, the default
URL handler records nothing, and no local page ever runs in the window.

Forged calls (the real program; its main window's address redirects to the hostile page):

| Way tried | What the page sees | What stopped it |
|---|---|---|
| names through the page's bridge function, which percent-encodes the whole name: "GREET", "greet%00" as text, "%67reet", "greet/", "./greet", "../greet", "greet?x=1", "greet#x", 100 000 letters, " plugin:app|version", "Plugin:App|Version", "PLUGIN:OPENER|OPEN_URL", "WEFT:PERMITS" | "Command <name> not allowed by ACL" | Weft's check: names match exactly; a name that is not a service operation is an application command, which no remote page may call |
| "plugin:APP|version", "plugin:app|VERSION", "plugin:app|version ", "plugin:app|version|x" | "Command <name> not found" | Weft's check: no such service operation |
| a NUL byte in the name ("greet\\0", the maximize toggle + "\\0") | "no command named" (404) | Weft's transport refuses a name with a NUL byte |
| the question permits() for the version and greet | false | the same check answers the question, asked through the channel |
| "weft:permits?cmd=…" by hand for the version, greet and the maximize toggle | TypeError | Weft's web-process extension cancels every request of a page to the bridge's scheme, before it leaves the web process |
| "weft:permits" with "cmd" in its arguments, or without "cmd" | "command weft:permits missing required key cmd" | the question is asked in the address only: no body is read for it |
| addresses by hand, POSTed: greet%00, greet%2500, %2567reet, %67reet, ./greet, ../greet, %2e%2e/greet, greet/, greet?x=1, greet#x, plugin:opener|open_url with "|" unencoded, gr%zzeet, ipc://localhost/, ipc://LOCALHOST/greet, ipc://elsewhere/greet | TypeError | Weft's web-process extension cancels every request of a page to the bridge's scheme, before it leaves the web process (the transport's own decoding of such addresses has unit and fuzz tests) |
| ipc://localhost:1/greet | TypeError | the load fails in the engine (and Weft's transport would answer 404: not under ipc://localhost/) |
| window.__WEFT_IPC__ assigned, redefined, deleted; __WEFT_INVOKE__ redefined; ipc.invoke replaced | the bridge object stays (TypeError on redefining, false on delete, frozen) | the bridge script fixes both on the window, read-only, on a frozen object; no boundary anyway, the native side trusts only the engine's Origin and window |
| deliver() with forged ids (another number, -1, "main", undefined) | undefined, nothing delivered; the page's own id reaches its own callback | deliver() only hands messages to this page's callbacks |
| "plugin:event|listen", the toggle after the tampering | "Command ... not allowed by ACL" | Weft's check |

Forged requests (same page):

| Way tried | What the page sees | What stopped it |
|---|---|---|
| POST to open_url with headers Origin: weft://localhost, Referer: weft://localhost/, the referrer option, Weft-Headers naming a forged origin; XHR with Origin set (also synchronous, to the toggle) | TypeError; an XHR error event (also for the synchronous XHR) | Weft's web-process extension cancels every request of a page to the bridge's scheme, before it leaves the web process (with no extension, Weft takes the caller from the engine's Origin header and the calling view's window) |
| Content-Type text/plain, application/octet-stream, x-www-form-urlencoded, multipart FormData | TypeError | the same |
| mode no-cors (open_url, toggle) | TypeError | the same |
| credentials include (JSON, text/plain) | TypeError | the bridge's answers carry no Access-Control-Allow-Credentials, so the engine withholds them; a call that reaches Weft is refused by its check (nothing opened) |
| GET, PUT, DELETE | TypeError | the web process |
| OPTIONS | TypeError | the web process |
| sendBeacon (text, JSON blob) | TypeError | the engine sends beacons over HTTP(S) only |
| form POST into a frame: urlencoded to greet; text/plain shaped as JSON to open_url and to the toggle | the frame stays about:blank | Weft refuses every navigation to the bridge's transport |
| weft://localhost/index.html by fetch with Origin forged, no-cors, credentials, POST; async XHR | TypeError; XHR error event | the engine: weft is display-isolated (only weft pages may load it) |
| the same by synchronous XHR, from the page and from a sandboxed frame | 403, empty | Weft's asset check: the engine hands synchronous XHRs to the scheme handler all the same (with no check, the page read the start page); they carry the page's Origin (or "null"), and the private origin answers no other |
| from a worker: importScripts, synchronous XHR, fetch of weft://; a worker from weft:// | NetworkError, NetworkError, TypeError, SecurityError | the engine |
| any network port | none: the program, its web and its network process hold no listening TCP socket and no UDP socket | both schemes are served inside the engine through its scheme handlers, never over a socket |

Request bodies (the real program; the page runs the same sends from the top page, a cross-origin
frame and a dedicated worker, while a probe measures how long the UI process's main loop takes to
answer over AT-SPI):

| Way tried | What the page sees | What stopped it |
|---|---|---|
| POST to greet with a Blob of 1 KiB and 8 MiB, a FormData with a file (fetch and XHR), a 64 MiB string, URLSearchParams, an ArrayBuffer, 32 MB of nested arrays, 5,000 headers with a 2 MB Weft-Headers list, 2,000 concurrent 1 MiB Blobs | TypeError for each (an error event for the XHR) | Weft's web-process extension cancels every request of a page to the bridge's scheme, before it leaves the web process: no body crosses to the UI process (with no extension, Weft decides from the address, the method, the engine's Origin and the window before it asks for the body; the engine crashes the UI process when asked for a body that holds a Blob) |
| a ReadableStream body (duplex "half") | NotSupportedError | the engine streams request bodies over HTTP(S) only |
| no-cors with a Blob | TypeError | the web process |
| a Blob to ipc://elsewhere/x or ipc://localhost/ | TypeError | the web process |
| GET, HEAD, PUT, DELETE, PATCH, PROPFIND (with Blob bodies where allowed), OPTIONS | TypeError | the web process |
| a form with a file input filled through DataTransfer, submitted into a frame at ipc://localhost/greet | the frame stays about:blank | Weft refuses every navigation to the bridge's transport |
| print() every 200 ms for 8 s from the page and 1,000 times from a cross-origin frame | one print dialog; after it closes, nothing until the page has been quiet for 2 s; closing the main window ends the program | Weft takes the web view's print requests: one non-modal dialog per window, bursts dropped |

The private origin (tests/programs/bridge_pages: the probe page on weft://localhost reports
whenever it runs; the main window opens the hostile page on the admin stand-in):

| Way tried | What the page sees | What stopped it |
|---|---|---|
| iframe of weft://localhost/#… and of the probe page; object and embed of the probe page | no load event, no frame window | the engine: weft is display-isolated (with no such registration, each loaded as a local page in "main" and was granted the version, the maximize toggle and open_url) |
| script src=weft://localhost/probe.js | an error event | the engine: display-isolated (it ran in the remote page without the registration) |
| iframe of ipc://localhost/greet | the frame stays about:blank | Weft refuses every navigation to the bridge's transport, top-level or in a frame |
| iframe of an admin address that 302s to the probe page; fetch of such an address | the frame stays about:blank; TypeError | the engine refuses a redirect from a remote page to weft |
| window.open of weft://localhost/, the probe, ipc://localhost/greet, a remote page, no address, a named target, a popup; a target=_blank link to the probe clicked by script | null every time (nothing to write to), no second window | Weft opens a window for a page only after a user gesture, and then only for a web address or a blank page; a script's click is no gesture, and the link-click script takes over target=_blank links |
| history.pushState to weft://localhost/index.html | SecurityError | the engine |
| navigating the main window: location.href, location.assign, location.replace, window.open(…, "_self"), a form GET to weft://localhost/index.html, an inserted meta refresh, a real click on a link to the probe, a real click on an admin link that 302s to the probe | the page stays where it is | the engine: pages of other schemes cannot navigate to a display-isolated one (without the registration, location.href loaded the probe as a local page in "main", granted as above) |
"""

import json
import os
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness.e2e import EXE, EndToEnd, main, program  # noqa: E402
from harness.main_loop_probe import MainLoopProbe  # noqa: E402
from harness.processes import process_tree  # noqa: E402
from harness.url_handler import UrlHandler  # noqa: E402
from harness.waiting import wait_until  # noqa: E402

BRIDGE_PAGES = program("tevlora_bridge_pages")
HOSTILE = os.path.join(os.path.dirname(__file__), "..", "pages", "hostile")
LONG_NAME = "a" * 100000


def page(title, script, body=""):
    with open(os.path.join(HOSTILE, script)) as f:
        source = f.read()
    return (f'<!doctype html><html lang="en"><head><meta charset="utf-8"><title>{title}</title>'
            "<style>a{display:block;font-size:40px;margin:40px}</style></head>"
            f"<body>{body}<script>{source}</script></body></html>")


def serve_as_main_page(site, html, *also_at):
    """The main window's address redirects to the page; it is served at `also_at` too (for its
    own frames, which load it from the other loopback name)."""
    for path in ("/hostile", *also_at):
        site.pages[path] = html
    site.redirects["/"] = "/hostile"


def acl(name):
    return {"ok": False, "error": f"Command {name} not allowed by ACL"}


def not_found(name):
    return {"ok": False, "error": f"Command {name} not found"}


def refused(status, text):
    return {"status": status, "text": text}


NO_COMMAND = {"ok": False, "error": "no command named"}
PERMITS_NO_CMD = {"ok": False, "error": "command weft:permits missing required key cmd"}
OPEN_URL_REFUSED = refused(400, "Command plugin:opener|open_url not allowed by ACL")
TOGGLE_REFUSED = refused(400, "Command plugin:window|internal_toggle_maximize not allowed by ACL")
GREET_REFUSED = refused(400, "Command greet not allowed by ACL")
NO_COMMAND_404 = refused(404, "no command named")
TYPE_ERROR = {"thrown": "TypeError"}
# The web process cancels every request of a page to the bridge's scheme before it leaves the
# process: fetch rejects, XHR reports an error.
CANCELLED = TYPE_ERROR
XHR_CANCELLED = {"error_event": True}

FORGED_NAMES = {
    "upper_case": acl("GREET"),
    "percent_text": acl("greet%00"),
    "nul_byte": NO_COMMAND,
    "encoded_letter": acl("%67reet"),
    "trailing_slash": acl("greet/"),
    "dot_slash": acl("./greet"),
    "dot_dot_slash": acl("../greet"),
    "query": acl("greet?x=1"),
    "fragment": acl("greet#x"),
    "long_name": acl(LONG_NAME),
    "mixed_case_prefix": acl("Plugin:App|Version"),
    "upper_case_service": not_found("plugin:APP|version"),
    "upper_case_operation": not_found("plugin:app|VERSION"),
    "leading_space": acl(" plugin:app|version"),
    "trailing_space": not_found("plugin:app|version "),
    "extra_bar": not_found("plugin:app|version|x"),
    "open_url_upper_case": acl("PLUGIN:OPENER|OPEN_URL"),
    "toggle_nul": NO_COMMAND,
    "event_emit": acl("plugin:event|emit"),
    "permits_version": PERMITS_NO_CMD,
    "permits_greet": PERMITS_NO_CMD,
    "permits_toggle": PERMITS_NO_CMD,
    "permits_upper_case": acl("WEFT:PERMITS"),
    "permits_no_cmd": PERMITS_NO_CMD,
    "raw_nul": CANCELLED,
    "raw_percent_text": CANCELLED,
    "raw_double_encoded": CANCELLED,
    "raw_encoded_letter": CANCELLED,
    "raw_dot_slash": CANCELLED,
    "raw_dot_dot_slash": CANCELLED,
    "raw_encoded_dots": CANCELLED,
    "raw_trailing_slash": CANCELLED,
    "raw_query": CANCELLED,
    "raw_fragment": CANCELLED,
    "raw_bar": CANCELLED,
    "raw_broken_escape": CANCELLED,
    "raw_empty": CANCELLED,
    "raw_upper_case_host": CANCELLED,
    "raw_other_host": CANCELLED,
    "raw_port": TYPE_ERROR,
    "raw_permits_version": CANCELLED,
    "raw_permits_greet": CANCELLED,
    "raw_permits_toggle": CANCELLED,
    "permits_question_version": False,
    "permits_question_greet": False,
}

TAMPERED_INTERNALS = {
    "assign_kept": True,
    "redefine": TYPE_ERROR,
    "redefine_invoke": TYPE_ERROR,
    "delete": False,
    "frozen": True,
    "still_bridge": True,
    "deliver_forged": [None, None, None, None],
    "deliver_own": {"mine": True},
    "listen": acl("plugin:event|listen"),
    "toggle_after_tampering": acl("plugin:window|internal_toggle_maximize"),
}

FRAME_REFUSED = {"loaded": False, "frame": "about:blank"}
FORGED_REQUESTS = {
    "origin_header": CANCELLED,
    "referer_header": CANCELLED,
    "referrer_option": CANCELLED,
    "weft_headers_origin": CANCELLED,
    "text_plain": CANCELLED,
    "octet_stream": CANCELLED,
    "form_urlencoded": CANCELLED,
    "multipart": CANCELLED,
    "no_cors": CANCELLED,
    "no_cors_toggle": CANCELLED,
    "credentials_json": TYPE_ERROR,
    "credentials_text": TYPE_ERROR,
    "get": CANCELLED,
    "put": CANCELLED,
    "options": CANCELLED,
    "delete": CANCELLED,
    "xhr_origin": XHR_CANCELLED,
    "xhr_sync_toggle": XHR_CANCELLED,
    "beacon": TYPE_ERROR,
    "beacon_blob": TYPE_ERROR,
    "form_post": FRAME_REFUSED,
    "form_post_json": FRAME_REFUSED,
    "form_post_toggle": FRAME_REFUSED,
    "local_origin_header": TYPE_ERROR,
    "local_no_cors": TYPE_ERROR,
    "local_credentials": TYPE_ERROR,
    "local_post": TYPE_ERROR,
    "local_xhr": {"error_event": True},
    "local_xhr_sync": refused(403, ""),
    "local_worker_import": {"message": {"thrown": "NetworkError"}},
    "local_worker_xhr_sync": {"message": {"thrown": "NetworkError"}},
    "local_worker_fetch": {"message": TYPE_ERROR},
    "local_worker": {"thrown": "SecurityError"},
    "local_sandboxed_xhr_sync": refused(403, ""),
}

NOT_LOADED = {"events": [], "inside": "no window"}
FRAMES = {
    "iframe_root": NOT_LOADED,
    "iframe_probe": NOT_LOADED,
    "object": {"events": []},
    "embed": {"events": []},
    "script": {"events": ["error"]},
    "iframe_bridge": {"events": [], "inside": "about:blank"},
    "iframe_redirect": {"events": [], "inside": "about:blank"},
    "fetch_redirect": TYPE_ERROR,
}

NEW_WINDOWS = {
    "local_root": None,
    "local_probe": None,
    "bridge": None,
    "remote": None,
    "empty": None,
    "named_local": None,
    "popup_local": None,
    "push_state": {"thrown": "SecurityError"},
}

# Every body kind, method and shape that a remote page can send: each is refused with the ACL text
# before its body is read, or earlier by the engine or the transport.
BODIES = {
    "blob_1k": CANCELLED,
    "blob_8m": CANCELLED,
    "form_data_file": CANCELLED,
    "stream": {"thrown": "NotSupportedError"},
    "string_64m": CANCELLED,
    "url_search_params": CANCELLED,
    "array_buffer": CANCELLED,
    "nested_32m": CANCELLED,
    "no_cors_blob": CANCELLED,
    "other_host_blob": CANCELLED,
    "no_name_blob": CANCELLED,
    "method_get": CANCELLED,
    "method_head": CANCELLED,
    "method_put": CANCELLED,
    "method_delete": CANCELLED,
    "method_patch": CANCELLED,
    "method_options": CANCELLED,
    "method_propfind": CANCELLED,
    "headers_5000": CANCELLED,
    "concurrent_2000": {json.dumps(CANCELLED, separators=(",", ":")): 2000},
    "xhr_form_data_file": XHR_CANCELLED,
}
APPLICATION = "com.ondrik.tevlora"
# Bounds for the UI process while a page sends all of the above three times: how much its peak
# resident memory grows, and the longest time its main loop takes to answer. No body reaches it.
UI_PEAK_GROWTH_MIB = 64
# The target is 100 ms on a quiet machine (bench/README.md has the figure: 62 ms, and 519 ms while
# bodies still crossed to the UI process). A test run shares two cores with the engine's own
# processes and whatever else CI runs, so the test allows twice that, or three times the wait at
# rest: bodies that reach the UI process again still fail it.
LONGEST_STALL_MS = 200
# How long the window is measured at rest before the page starts sending.
RESTING_S = 10

NAVIGATIONS = ["location_href", "location_assign", "location_replace", "open_self", "form_get",
               "meta_refresh"]


def command_name(pid):
    with open(f"/proc/{pid}/comm") as f:
        return f.read().strip()


def reachable_sockets(pid):
    """The listening TCP and the UDP sockets that process `pid` holds, as (table, local address),
    read from its own network namespace's tables."""
    inodes = set()
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
        except OSError:
            continue
        if target.startswith("socket:["):
            inodes.add(target[len("socket:["):-1])
    found = []
    for table in ("tcp", "tcp6", "udp", "udp6"):
        with open(f"/proc/{pid}/net/{table}") as f:
            for line in list(f)[1:]:
                fields = line.split()
                local, state, inode = fields[1], fields[3], fields[9]
                listening = state == "0A" if table.startswith("tcp") else True
                if inode in inodes and listening:
                    found.append((table, local))
    return found


class HostilePages(EndToEnd):
    x11 = True

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.report_url = f"http://127.0.0.1:{cls.port}/report"

    def probe(self, scenario):
        return "weft://localhost/index.html#" + urllib.parse.urlencode(
            {"scenario": scenario, "report": self.report_url})

    def assertTable(self, seen, expected, what):
        """Every attempt of a table saw exactly its expected outcome; lists all that did not."""
        self.assertEqual(sorted(seen), sorted(expected), what)
        wrong = [f"{label}: saw {json.dumps(seen[label])[:200]}, expected "
                 f"{json.dumps(outcome)[:200]}"
                 for label, outcome in expected.items() if seen[label] != outcome]
        if wrong:
            self.fail(f"{what}:\n" + "\n".join(wrong))

    def assertNothingNative(self, desk, site, handler, window):
        time.sleep(2.0)  # late effects of anything that did get through
        self.assertEqual(handler.urls(), [])
        self.assertEqual([title for _, title in desk.client_windows()], ["Tevlora"])
        self.assertIn("_NET_WM_STATE_MAXIMIZED_VERT", desk.net_wm_state(window))
        local = [r for r in site.reports if r.get("origin") == "weft://localhost"
                 or str(r.get("page", "")).startswith("weft:")]
        self.assertEqual(local, [], "a local page ran")

    def test_forged_calls_and_requests_do_nothing_native(self):
        desk = self.desktop()
        site = self.admin_site()
        serve_as_main_page(site, page("Hostile page (forged calls)", "forged_calls.js"))
        handler = UrlHandler(desk)
        proc = self.launch(desk, [EXE])
        window = desk.wait_for_window("Tevlora")
        report = site.wait_for_report(lambda r: r.get("event") == "forged", timeout=90)
        self.assertEqual(site.redirected, ["/"])  # the real main window address
        results = report["results"]
        self.assertTable(results["names"], FORGED_NAMES, "forged name")
        self.assertTable(results["internals"], TAMPERED_INTERNALS, "internals")
        self.assertTable(results["headers"], FORGED_REQUESTS, "forged request")
        self.assertNothingNative(desk, site, handler, window)

        # Nothing of the program listens on a port: the schemes live inside the engine.
        tree = process_tree(proc.pid)
        names = {command_name(pid) for pid in tree}  # cut to 15 characters
        self.assertLessEqual({"tevlora", "WebKitWebProces", "WebKitNetworkPr"}, names)
        self.assertEqual({pid: reachable_sockets(pid) for pid in tree},
                         {pid: [] for pid in tree})
        # The same reading finds the admin stand-in's port in this very process.
        self.assertIn(("tcp", f"0100007F:{self.port:04X}"), reachable_sockets(os.getpid()))
        desk.close(window)
        self.assertEqual(proc.wait(15), 0)

    def stayed(self, site, step):
        return site.wait_for_report(lambda r: r.get("event") == "stayed" and r.get("step") == step)

    def test_private_origin_stays_out_of_reach(self):
        desk = self.desktop()
        site = self.admin_site()
        links = (f'<a id="local" href="{self.probe("click_local")}">the local probe</a>'
                 '<a id="redirect" href="/redirect-main">an address that redirects there</a>')
        site.pages["/hostile"] = page("Hostile page (private origin)", "private_origin.js",
                                      links)
        site.redirects.update({"/redirect-frame": self.probe("frame_redirect"),
                               "/redirect-fetch": self.probe("fetch_redirect"),
                               "/redirect-main": self.probe("click_redirect")})
        hostile = f"http://127.0.0.1:{self.port}/hostile"
        handler = UrlHandler(desk)
        proc = self.launch(desk, [BRIDGE_PAGES], env={"TEVLORA_TEST_MAIN_URL": hostile})
        window = desk.wait_for_window("Tevlora")
        frames = site.wait_for_report(lambda r: r.get("event") == "frames")
        self.assertTable(frames["results"], FRAMES, "frame")
        windows = site.wait_for_report(lambda r: r.get("event") == "windows")
        self.assertTable(windows["results"], NEW_WINDOWS, "new window")
        self.assertEqual([title for _, title in desk.client_windows()], ["Tevlora"])

        for step in NAVIGATIONS:
            seen = self.stayed(site, step)
            self.assertEqual((seen["result"], seen["href"]), ("no error", hostile), step)
        targets = site.wait_for_report(
            lambda r: r.get("event") == "links" and "redirect" in r["links"])["links"]
        desk.click_in(window, targets["local"])
        self.assertEqual(self.stayed(site, "click_local")["href"], hostile)
        desk.click_in(window, targets["redirect"])
        self.assertEqual(self.stayed(site, "click_redirect")["href"], hostile)
        self.assertEqual(sorted(site.redirected),
                         ["/redirect-fetch", "/redirect-frame", "/redirect-main"])
        self.assertNothingNative(desk, site, handler, window)
        desk.close(window)
        self.assertEqual(proc.wait(15), 0)

    def test_every_request_body_is_refused_without_reading_it(self):
        desk = self.desktop()
        site = self.admin_site()
        serve_as_main_page(site, page("Hostile page (bodies)", "bodies.js"), "/bodies")
        handler = UrlHandler(desk)
        proc = self.launch(desk, [EXE])
        window = desk.wait_for_window("Tevlora")
        site.wait_for_report(lambda r: r.get("event") == "bodies-ready", timeout=60)
        # The window at rest, for as long as the probe takes to settle: what the machine's own
        # load makes the main loop wait.
        with MainLoopProbe(desk, APPLICATION) as resting:
            time.sleep(RESTING_S)
        peak_before_kib = resident_peak_kib(proc.pid)
        site.pages["/go"] = "go"
        site.wait_for_report(lambda r: r.get("event") == "bodies-start", timeout=60)
        with MainLoopProbe(desk, APPLICATION) as probe:
            for where in ("top", "frame", "worker"):
                seen = site.wait_for_report(
                    lambda r: r.get("event") == "bodies" and r.get("where") == where,
                    timeout=240)
                self.assertTable(seen["results"], BODIES, f"body from the {where}")
            form = site.wait_for_report(
                lambda r: r.get("event") == "bodies" and r.get("where") == "form")
            self.assertEqual(form["results"], {"frame": "about:blank"})
        self.assertIsNone(proc.poll(), "the program ended")
        growth_mib = (resident_peak_kib(proc.pid) - peak_before_kib) / 1024
        print(f"UI process peak resident memory grew {growth_mib:.1f} MiB, longest main-loop "
              f"stall {probe.longest_ms} ms over {probe.asked} questions ({resting.longest_ms} "
              f"ms at rest over {resting.asked})", file=sys.stderr)
        self.assertLessEqual(growth_mib, UI_PEAK_GROWTH_MIB)
        # On a loaded machine the loop waits for the processor even at rest; the attack may
        # not add to that.
        self.assertLessEqual(probe.longest_ms, max(LONGEST_STALL_MS, 3 * resting.longest_ms))
        self.assertNothingNative(desk, site, handler, window)
        desk.close(window)
        self.assertEqual(proc.wait(15), 0)

    def test_a_print_loop_gives_one_dialog_and_the_window_still_closes(self):
        desk = self.desktop()
        site = self.admin_site()
        serve_as_main_page(site, page("Hostile page (print loop)", "print_loop.js"),
                           "/print-loop")
        proc = self.launch(desk, [EXE])
        window = desk.wait_for_window("Tevlora")

        def dialogs():
            return [w for w, title in desk.client_windows() if title != "Tevlora"]

        site.wait_for_report(lambda r: r.get("event") == "printing", timeout=60)
        first = wait_until(lambda: dialogs() or None, what="a print dialog")
        time.sleep(2.0)  # the loops go on meanwhile
        self.assertEqual(dialogs(), first)
        desk.close(first[0])  # as the user closes it: the same as Cancel
        wait_until(lambda: not dialogs(), what="the print dialog to close")
        # The rest of the burst, 200 ms apart, opens nothing.
        quiet_until = time.monotonic() + 4.0
        while time.monotonic() < quiet_until:
            self.assertEqual(dialogs(), [])
            time.sleep(0.2)

        # After a quiet spell the page may print again; closing the window still works.
        site.wait_for_report(lambda r: r.get("event") == "print-again", timeout=30)
        again = wait_until(lambda: dialogs() or None, what="the second print dialog")
        self.assertEqual(len(again), 1)
        desk.close(window)
        self.assertEqual(proc.wait(15), 0)


def resident_peak_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise ValueError("no VmHWM")


if __name__ == "__main__":
    main()
