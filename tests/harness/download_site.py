"""A stand-in admin site for downloads, on loopback, and a private HOME for one run.

"/" (or any path in `pages`) serves a page; /file/* answer with attachments: an export sent
slowly, one that breaks off halfway, one that takes a minute, hostile names; /dl?n=I answers
frameI.txt. Pages report to the site with POST /report and a JSON body:

    with PrivateHome() as home, DownloadSite(port, PAGE) as site:
        proc = desk.launch([exe], env=home.env)
        site.wait_for_report("links")
"""

import http.server
import json
import os
import shutil
import tempfile
import threading
import time
import urllib.parse

from .waiting import wait_until

EXPORT = bytes(range(256)) * 4096  # 1 MiB, every byte value
LONG_NAME = "报" * 90 + "a" * 30 + ".csv"  # 300 bytes
# A minute-long download: SLOW_CHUNKS chunks, one a second.
SLOW_CHUNK = b"x" * 16384
SLOW_CHUNKS = 60

# Suggested names by path: (Content-Disposition, the name the file must get).
HOSTILE = {
    "/file/traversal": ('attachment; filename="../../x"', "x"),
    "/file/dotfile": ('attachment; filename=".bashrc"', "bashrc"),
    "/file/long": ("attachment; filename*=UTF-8''" + urllib.parse.quote(LONG_NAME), None),
    "/file/control": ("attachment; filename*=UTF-8''a%01b%1Bc%7F.txt", None),
    "/file/spaced": ('attachment; filename="report.pdf' + " " * 80 + '.exe"', "report.pdf .exe"),
}


# A link to each of the /file/ downloads; it reports where each link is ("links").
LINKS_PAGE = """<!doctype html><meta charset="utf-8"><title>admin</title>
<style>a{display:block;font-size:28px;margin:12px}</style>
<a id="export" href="/file/export">export</a>
<a id="broken" href="/file/broken">broken</a>
<a id="traversal" href="/file/traversal">traversal</a>
<a id="dotfile" href="/file/dotfile">dotfile</a>
<a id="long" href="/file/long">long</a>
<a id="control" href="/file/control">control</a>
<a id="spaced" href="/file/spaced">spaced</a>
<script>
addEventListener("load", () => {
  const links = {};
  for (const a of document.querySelectorAll("a")) {
    const r = a.getBoundingClientRect();
    links[a.id] = {x: Math.round(r.left + 10), y: Math.round(r.top + r.height / 2)};
  }
  fetch("/report", {method: "POST", body: JSON.stringify({event: "links", links})});
});
</script>"""


class DownloadSite:
    def __init__(self, port, page, pages=None):
        self.pages = dict(pages or {})
        self.pages.setdefault("/", page)
        self.reports = []
        self.requests = []
        self._changed = threading.Condition()
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def send_body(self, body, disposition=None, content_type="text/html; charset=utf-8"):
                self.send_response(200)
                self.send_header("content-type", content_type)
                self.send_header("content-length", str(len(body)))
                self.send_header("cache-control", "no-store")
                if disposition:
                    self.send_header("content-disposition", disposition)
                self.end_headers()

            def do_GET(self):
                path, _, query = self.path.partition("?")
                with site._changed:
                    site.requests.append(self.path if path == "/dl" else path)
                    site._changed.notify_all()
                if path in site.pages:
                    body = site.pages[path].encode()
                    self.send_body(body)
                    self.wfile.write(body)
                elif path == "/dl":
                    n = urllib.parse.parse_qs(query).get("n", ["0"])[0]
                    body = f"frame {n}".encode()
                    self.send_body(body, f'attachment; filename="frame{n}.txt"', "text/plain")
                    self.wfile.write(body)
                elif path == "/file/export":
                    # Slowly (8 s), so that the window shows progress long enough to be read
                    # through the accessibility tree on a loaded machine.
                    self.send_body(EXPORT, 'attachment; filename="orders.csv"', "text/csv")
                    for at in range(0, len(EXPORT), 64 * 1024):
                        self.wfile.write(EXPORT[at:at + 64 * 1024])
                        self.wfile.flush()
                        time.sleep(0.5)
                elif path == "/file/slow":
                    self.send_body(SLOW_CHUNK * SLOW_CHUNKS, 'attachment; filename="slow.bin"',
                                   "application/octet-stream")
                    try:
                        for _ in range(SLOW_CHUNKS):
                            self.wfile.write(SLOW_CHUNK)
                            self.wfile.flush()
                            time.sleep(1)
                    except OSError:
                        pass  # the download was cancelled
                elif path == "/file/broken":
                    self.send_body(EXPORT, 'attachment; filename="broken.csv"', "text/csv")
                    self.wfile.write(EXPORT[:len(EXPORT) // 2])
                    self.wfile.flush()
                    time.sleep(0.5)
                    self.close_connection = True
                    self.connection.shutdown(2)
                elif path in HOSTILE:
                    body = b"hostile " + path.encode()
                    self.send_body(body, HOSTILE[path][0], "application/octet-stream")
                    self.wfile.write(body)
                elif path.startswith("/file/"):
                    body = b"drive-by " + path.encode()
                    name = path.rsplit("/", 1)[1] + ".txt"
                    self.send_body(body, f'attachment; filename="{name}"', "text/plain")
                    self.wfile.write(body)
                else:
                    self.send_error(404)

            def do_POST(self):
                data = self.rfile.read(int(self.headers.get("content-length", "0")))
                with site._changed:
                    site.reports.append(json.loads(data))
                    site._changed.notify_all()
                self.send_response(204)
                self.send_header("content-length", "0")
                self.end_headers()

        self._server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
        self._server.daemon_threads = True

    def __enter__(self):
        threading.Thread(target=self._server.serve_forever, daemon=True).start()
        return self

    def __exit__(self, *exc):
        self._server.shutdown()
        self._server.server_close()

    def wait_for_report(self, event, after=0, timeout=30):
        return wait_until(
            lambda: next((r for r in self.reports[after:] if r.get("event") == event), None),
            timeout, what=f"a {event} report", seen=lambda: self.reports[after:][-5:],
            changed=self._changed)

    def count(self, prefix):
        """The requests so far whose path starts with `prefix`."""
        with self._changed:
            return sum(1 for r in self.requests if r.startswith(prefix))


def files_in(folder):
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


class PrivateHome:
    """A HOME and XDG folders of their own, for one or more runs of the program."""

    def __enter__(self):
        self.home = tempfile.mkdtemp(prefix="tevlora-downloads-")
        self.env = {"HOME": self.home,
                    "XDG_DATA_HOME": os.path.join(self.home, "data"),
                    "XDG_CACHE_HOME": os.path.join(self.home, "cache"),
                    "XDG_CONFIG_HOME": os.path.join(self.home, "config")}
        self.downloads = os.path.join(self.home, "Downloads")
        return self

    def __exit__(self, *exc):
        shutil.rmtree(self.home, ignore_errors=True)
