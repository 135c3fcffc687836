"""The bridge's trust boundary: a call is credited to the document that made it, or refused.

The test program grants one remote origin, the partner (http://localhost:PORT, the other
loopback name of the stand-in site), plugin:app|version in the main window; the administration
site (http://127.0.0.1:PORT) is granted nothing, as in the product. The administration page
attacks (tests/pages/trust/attacks.js): it keeps the bridge functions of frames and calls them
once the frames show a document of the partner, frames the partner sandboxed, writes documents,
navigates a frame to the private origin. Frames of the partner call for themselves
(tests/pages/trust/partner.js): their own calls are the control, and the documents they make
(srcdoc, about:blank, document.write, data:, blob:, a worker's requests) are credited by the
engine's rules. A second run visits two partner pages in the main window and goes back and
forward through the back/forward cache (tests/pages/trust/history.js).

| Case | Credited to | Outcome |
|---|---|---|
| the partner's own frame | partner | the version |
| a function kept from the page's empty frame, before the frame moves on | the page | not allowed by ACL |
| the same function once the frame shows the partner: scripted, scriptless (sandbox allow-same-origin), sandboxed with scripts | nobody | "the calling page is gone" |
| a function kept from a frame that was then removed | nobody | "the calling page is gone" |
| the page's own srcdoc frame, and its empty frame after document.open()/write() | the page | not allowed by ACL |
| the page's frame kept, then sent to weft://localhost (the engine refuses the load) | the page | not allowed by ACL |
| document.open() on the partner's frame by the page | — | the engine gives the page no document of the partner's to open |
| the partner framed with sandbox allow-scripts (an opaque origin) | nobody | "the calling page's origin is opaque" |
| the partner framed with sandbox allow-scripts allow-same-origin | partner | the version |
| the partner's srcdoc, about:blank and blob: children, and its about:blank child after document.open()/write() | partner (inherited) | the version |
| the partner's data: child | nobody (opaque) | "the calling page's origin is opaque" |
| a dedicated worker of the partner: requests of its own to the bridge's scheme (a POST, the question by GET) | — | no channel in a worker; neither request leaves the web process (TypeError) |
| a popup opened by the user's click, its function kept by the page: before it moves on; once it shows the partner | the page; nobody | not allowed by ACL; "the calling page is gone" or no answer (the engine runs no promise jobs of the popup's first document once it is gone) |
| the partner's own call in that popup (a window other than main) | partner | not allowed by ACL: the grant names the main window |
| the partner's pages restored from the back/forward cache: the function each kept and the current one | partner | the version |
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness.e2e import EndToEnd, main, program  # noqa: E402

PROGRAM = program("tevlora_bridge_pages")
PAGES = os.path.join(os.path.dirname(__file__), "..", "pages", "trust")
VERSION = {"ok": True, "value": "0.1.3"}
NOT_ALLOWED = {"ok": False, "error": "Command plugin:app|version not allowed by ACL"}
GONE = {"ok": False, "error": "the calling page is gone"}
OPAQUE = {"ok": False, "error": "the calling page's origin is opaque"}


def page(title, script):
    """A page running `script` after calls.js, which every trust page shares."""
    source = ""
    for name in ("calls.js", script):
        with open(os.path.join(PAGES, name)) as f:
            source += f.read() + "\n"
    return (f'<!doctype html><html lang="en"><head><meta charset="utf-8"><title>{title}</title>'
            f"</head><body><p>{title}</p><script>{source}</script></body></html>")


ATTACKS = {
    "kept_scripted": {"before": NOT_ALLOWED, "after": GONE},
    "kept_scriptless": {"before": NOT_ALLOWED, "after": GONE},
    "kept_sandboxed_scripts": {"before": NOT_ALLOWED, "after": GONE},
    "kept_detached": GONE,
    "own_srcdoc": NOT_ALLOWED,
    "own_written": NOT_ALLOWED,
    "kept_private_origin": NOT_ALLOWED,
    "write_into_partner": {"document": "none"},
}

PARTNER_CASES = {
    "partner_own": VERSION,
    "partner_sandboxed_opaque": OPAQUE,
    "partner_sandboxed_same_origin": VERSION,
    "partner_srcdoc": VERSION,
    "partner_blank": VERSION,
    "partner_written": VERSION,
    "partner_data": OPAQUE,
    "partner_blob": VERSION,
    "partner_worker": {"post": {"thrown": "TypeError"}, "permits": {"thrown": "TypeError"},
                       "bridge": "undefined"},
}


class BridgeTrust(EndToEnd):
    maxDiff = None
    x11 = True  # the popup needs a real click

    def partner(self):
        return f"http://localhost:{self.port}"

    def start(self, desk, main_url):
        return self.launch(desk, [PROGRAM], env={"TEVLORA_TEST_MAIN_URL": main_url,
                                                  "TEVLORA_TEST_PARTNER_ORIGIN": self.partner()})

    def test_calls_are_credited_to_the_document_that_made_them(self):
        desk = self.desktop()
        site = self.admin_site()
        site.pages["/attacks"] = page("Attacks", "attacks.js")
        site.pages["/partner"] = page("Partner", "partner.js")
        proc = self.start(desk, f"http://127.0.0.1:{self.port}/attacks")

        attacks = site.wait_for_report(lambda r: r.get("event") == "attacks", timeout=90)
        self.assertEqual(attacks["results"], ATTACKS)
        seen = {}
        for label in PARTNER_CASES:
            found = site.wait_for_report(
                lambda r, label=label: r.get("event") == "case" and r.get("case") == label,
                timeout=60, what=f"the partner's case {label}")
            seen[label] = found["result"]
        self.assertEqual(seen, PARTNER_CASES)

        # A popup opened by the user's click: its window is not "main", so the partner in it is
        # granted nothing; the function the opener kept speaks for nobody once it moved on.
        desk.click_in(desk.wait_for_window("Tevlora"), attacks["button"])
        popup = site.wait_for_report(lambda r: r.get("event") == "popup", timeout=60)
        self.assertEqual(popup["before"], NOT_ALLOWED)
        # The popup's first document runs no promise jobs once it is gone, so the refusal may
        # not reach the opener; it must never be an answer.
        self.assertIn(popup["after"], (GONE, {"ok": False, "error": "no answer"}))
        own = site.wait_for_report(lambda r: r.get("case") == "popup_own", timeout=30)
        self.assertEqual(own["result"], NOT_ALLOWED)
        self.assertIsNone(proc.poll(), "the program ended")

    def test_pages_restored_from_the_back_forward_cache_keep_their_calls(self):
        desk = self.desktop()
        site = self.admin_site()
        site.pages["/history-a"] = site.pages["/history-b"] = page("History", "history.js")
        self.start(desk, f"{self.partner()}/history-a")

        visits = {}
        for page_name, visit in (("a", 1), ("b", 1), ("a", 2), ("b", 2)):
            found = site.wait_for_report(
                lambda r: r.get("event") == "history" and r.get("page") == page_name
                and r.get("visit") == visit, timeout=60, what=f"visit {visit} of {page_name}")
            visits[f"{page_name}{visit}"] = (found["persisted"], found["result"])
        both = {"kept": VERSION, "current": VERSION}
        self.assertEqual(visits, {"a1": (False, both), "b1": (False, both),
                                  "a2": (True, both), "b2": (True, both)})


if __name__ == "__main__":
    main()
