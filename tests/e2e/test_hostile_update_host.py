"""The real program against update hosts that misbehave, under Xvfb and openbox, on the build's
compiled-in update port.

Every run fails open: the main window opens on the administration site, and nothing else does.
Each run also shows that the update check really happened and held the window back: the host
saw exactly one connection, the window came only after it, and where the host gives nothing
away the window waited for the ten-second limit. Hosts whose misbehaviour shows at once are
seen through well before the limit. The client-level tests (hostile_host.*) cover more
variants at the HTTP level; these are the ones worth a whole program start each.
"""

import dataclasses
import json
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from harness import pki  # noqa: E402
from harness.admin_site import AdminSite  # noqa: E402
from harness.e2e import EXE, EndToEnd, main, running, update_host  # noqa: E402
from harness.update_host import Answer  # noqa: E402
from harness.waiting import wait_until  # noqa: E402

MAIN_TITLE = "Tevlora"
LIMIT = 10.0
# A newer version: were any of these answers taken for a manifest, the upgrade prompt would
# come up instead of the main window.
NEWER = json.dumps({"version": "9.0.0"}).encode()
TEN_MB = 10 << 20


@dataclasses.dataclass
class Case:
    name: str
    answer: Answer | None
    holds: bool = False             # nothing gives the host away: the limit ends the check
    requests: int = 1               # requests the host sees (0: it never gets that far)
    cert: str = "server"            # the host's certificate: "server" or "expired"
    stall_handshake: bool = False
    after_request: float = 0.0      # the host's misbehaviour lasts this long after the request


def cases(manifest_url):
    """The runs, given the manifest's own address (for the redirect loop)."""
    return [
        # 40000 bytes in 2048-byte writes every 0.1 s: the limit is passed after about 1.6 s.
        Case("body trickling past the size limit",
             Answer(body=b"x" * 40000, content_length=False, write_size=2048, pause=0.1),
             after_request=1.5),
        Case("headers that never end",
             Answer(endless_headers=64, write_size=64, pause=0.2), holds=True),
        Case("10 MB body with Content-Length", Answer(body=b"[" * TEN_MB)),
        Case("10 MB body without Content-Length", Answer(body=b"[" * TEN_MB, content_length=False)),
        Case("endless chunked stream", Answer(body=b"x" * 1000, chunked=1000, endless=True)),
        Case("gzip-encoded manifest nobody asked for", Answer(body=NEWER, gzip=True)),
        Case("HTTP/1.0 body delimited by closing, never closed",
             Answer(protocol="HTTP/1.0", body=b"x" * 4096, content_length=False, endless=True)),
        Case("TLS hand-shake that stalls", None, holds=True, requests=0, stall_handshake=True),
        Case("connection reset mid-body", Answer(body=NEWER + b" " * 200, reset_after=10)),
        Case("redirect loop", Answer(status=302, headers=[("location", manifest_url)], body=NEWER)),
        Case("expired certificate", Answer(body=NEWER), requests=0, cert="expired"),
    ]


class HostileUpdateHost(EndToEnd):
    one_desktop = True
    x11 = True

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.certs = {"server": pki.ensure(cls.settings["pki_dir"]),
                     "expired": pki.expired(cls.settings["pki_dir"])}
        cls.figures = []
        cls.site = cls.enterClassContext(AdminSite(cls.port))

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        print("\ncase                                                 first window after contact")
        for name, seconds in cls.figures:
            print(f"  {name:50s} {seconds:6.2f} s")

    def run_case(self, case):
        host = update_host(self.certs[case.cert])
        host.stall_handshake = case.stall_handshake
        if case.answer is not None:
            host.answer("/latest.json", case.answer)
        reports = len(self.site.reports)
        try:
            with host, running(self.desk, [EXE]) as proc:
                window = self.desk.wait_for_window(MAIN_TITLE, timeout=LIMIT + 20)
                seen_at = time.monotonic()
                connections = host.connections()
                requests = host.requests()

                # The check happened, once, and the window waited for it.
                self.assertEqual(len(connections), 1, "the host was not contacted exactly once")
                self.assertEqual(len(requests), case.requests)
                for request in requests:
                    self.assertEqual(request.request_line, "GET /latest.json HTTP/1.1")
                contact = connections[0]
                waited = seen_at - contact
                self.figures.append((case.name, waited))
                self.assertGreater(seen_at, contact)
                if requests:
                    self.assertGreater(seen_at, requests[0].received_at + case.after_request)
                if case.holds:
                    self.assertGreaterEqual(waited, LIMIT - 0.2,
                                            "the window came before the limit")
                    # The check ends within 10.5 s; mapping the window adds a moment on top.
                    self.assertLess(waited, LIMIT + 0.5 + 2.0)
                else:
                    self.assertLess(waited, LIMIT / 2,
                                    "the misbehaviour was not seen through early")

                # It is the main window on the administration site, and nothing else opened.
                self.site.wait_for_report(lambda r: r["event"] == "load" and r["path"] == "/",
                                          after=reports)
                self.assertEqual([title for _, title in self.desk.client_windows()],
                                 [MAIN_TITLE])
                self.assertIsNone(proc.poll())

                self.desk.close(window)
                self.assertEqual(proc.wait(15), 0)
                self.assertEqual(proc.stderr.read(), "", "the failed check was reported")
        finally:
            wait_until(lambda: not self.desk.client_windows(), 10, what="no window left")

    def test_every_hostile_host_fails_open_into_the_main_window(self):
        for case in cases(f"https://{self.settings['update_host']}/latest.json"):
            with self.subTest(case.name):
                self.run_case(case)


if __name__ == "__main__":
    main()
