"""A small stand-in for the administration site, served over plain HTTP on loopback.

The page at "/" reports its load event (and what cookie and localStorage it sees) back to the
server with a POST to "/report"; tests read the reports. Setting `write_value` makes the next
page loads store that value in a persistent cookie and in localStorage before reporting.
Extra pages can be added to `pages` (path -> HTML text; a page for "/" replaces the stand-in's
own), and redirects to `redirects` (path -> the Location of a 302 answer); every redirect served
is appended to `redirected`. Every connection accepted is counted in `connections`, and every
request's method and path is appended to `requests`, whatever it asked for.

CLI (for the demo), from tests/: python3 -m harness.admin_site --port 47480
"""

import argparse
import http.server
import json
import threading
import time

from .waiting import wait_until

PAGE = """<!doctype html>
<html lang="en">
<head><meta charset="utf-8"><title>Tevlora administration (local)</title>
<style>body{font-family:sans-serif;margin:3em}code{background:#eee;padding:.2em}</style></head>
<body>
<h1>Tevlora administration</h1>
<p>This is the local stand-in for the administration site.</p>
<p>Session cookie: <code id="cookie"></code> &middot; stored value: <code id="storage"></code></p>
<p><a id="blank-link" href="https://www.example.org/" target="_blank">A link with target _blank</a></p>
<p><a id="plain-link" href="/second">A plain link</a></p>
<script>
const write = __WRITE__;
if (write !== null) {
  document.cookie = "session=" + write + "; Max-Age=31536000; Path=/; SameSite=Lax";
  localStorage.setItem("session", write);
}
document.getElementById("cookie").textContent = document.cookie;
document.getElementById("storage").textContent = localStorage.getItem("session");
window.addEventListener("load", () => {
  fetch("/report", {method: "POST", headers: {"content-type": "application/json"},
    body: JSON.stringify({event: "load", path: location.pathname, cookie: document.cookie,
                          storage: localStorage.getItem("session"), wrote: write,
                          since_origin_ms: performance.now()})});
});
</script>
</body>
</html>
"""


class AdminSite:
    def __init__(self, port=0, host="127.0.0.1"):
        self.write_value = None
        self.pages = {"/second": "<!doctype html><title>second</title><p>second page</p>"}
        self.redirects = {}
        self.redirected = []
        self.reports = []
        self.connections = 0
        self.requests = []
        self._changed = threading.Condition()
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def parse_request(self):
                parsed = super().parse_request()
                with site._changed:
                    site.requests.append((self.command, self.path))
                return parsed

            def do_GET(self):
                path = self.path.split("?", 1)[0]
                if path in site.redirects:
                    site.redirected.append(path)
                    self.send_response(302)
                    self.send_header("location", site.redirects[path])
                    self.send_header("content-length", "0")
                    self.send_header("cache-control", "no-store")
                    self.end_headers()
                    return
                if path in site.pages:
                    body = site.pages[path].encode()
                elif path == "/":
                    body = PAGE.replace("__WRITE__", json.dumps(site.write_value)).encode()
                else:
                    self.send_error(404)
                    return
                self.send_response(200)
                self.send_header("content-type", "text/html; charset=utf-8")
                self.send_header("content-length", str(len(body)))
                self.send_header("cache-control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def do_POST(self):
                length = int(self.headers.get("content-length", "0"))
                data = self.rfile.read(length)
                if self.path == "/report":
                    try:
                        report = json.loads(data)
                    except ValueError:
                        report = {"raw": data.decode(errors="replace")}
                    report["received_at"] = time.time()
                    with site._changed:
                        site.reports.append(report)
                        site._changed.notify_all()
                self.send_response(204)
                self.end_headers()

        class Server(http.server.ThreadingHTTPServer):
            def verify_request(self, request, client_address):
                with site._changed:
                    site.connections += 1
                return True

        self._server = Server((host, port), Handler)
        self.port = self._server.server_address[1]
        self.url = f"http://{host}:{self.port}/"

    def __enter__(self):
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._server.shutdown()
        self._server.server_close()

    def wait_for_report(self, predicate=lambda r: True, timeout=30.0, after=0,
                        what="a matching report"):
        """Returns the first report (from index `after` on) that satisfies predicate."""
        return wait_until(lambda: next((r for r in self.reports[after:] if predicate(r)), None),
                          timeout, what=f"{what} to reach the admin site",
                          seen=lambda: self.reports[after:][-5:], changed=self._changed)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=47480)
    args = parser.parse_args()
    with AdminSite(args.port) as site:
        print(f"admin site on {site.url}", flush=True)
        try:
            threading.Event().wait()
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main()
