"""A loopback HTTP proxy that carries CONNECT tunnels, for tests (Python standard library).

It records the target of every CONNECT it receives and relays bytes both ways until either
side closes. Any other request gets 405. It listens on 127.0.0.1 only.

    proxy = ConnectProxy()
    proxy.start()          # proxy.port is the bound port
    ...
    proxy.targets()        # ["localhost:47443", ...]
    proxy.stop()
"""

import select
import socket
import threading


class ConnectProxy:
    def __init__(self, port=0):
        self._listener = socket.create_server(("127.0.0.1", port))
        self.port = self._listener.getsockname()[1]
        self._lock = threading.Lock()
        self._targets = []
        self._stopping = threading.Event()
        self._thread = None

    def start(self):
        self._thread = threading.Thread(target=self._accept_loop, daemon=True)
        self._thread.start()
        return self

    def stop(self):
        self._stopping.set()
        self._listener.close()
        if self._thread:
            self._thread.join(5)

    def targets(self):
        with self._lock:
            return list(self._targets)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    def _accept_loop(self):
        while not self._stopping.is_set():
            try:
                client, _ = self._listener.accept()
            except OSError:
                return
            threading.Thread(target=self._serve, args=(client,), daemon=True).start()

    def _serve(self, client):
        with client:
            head = b""
            while b"\r\n\r\n" not in head and len(head) < 65536:
                data = client.recv(4096)
                if not data:
                    return
                head += data
            request_line = head.split(b"\r\n", 1)[0].decode("latin-1")
            method, target, *_ = request_line.split(" ") + ["", ""]
            if method != "CONNECT":
                client.sendall(b"HTTP/1.1 405 Method Not Allowed\r\ncontent-length: 0\r\n\r\n")
                return
            with self._lock:
                self._targets.append(target)
            host, _, port = target.rpartition(":")
            try:
                upstream = socket.create_connection((host, int(port)), timeout=10)
            except (OSError, ValueError):
                client.sendall(b"HTTP/1.1 502 Bad Gateway\r\ncontent-length: 0\r\n\r\n")
                return
            with upstream:
                client.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
                rest = head.split(b"\r\n\r\n", 1)[1]
                if rest:
                    upstream.sendall(rest)
                self._relay(client, upstream)

    def _relay(self, a, b):
        peers = {a: b, b: a}
        while not self._stopping.is_set():
            readable, _, _ = select.select(list(peers), [], [], 1.0)
            for side in readable:
                try:
                    data = side.recv(65536)
                except OSError:
                    return
                if not data:
                    return
                peers[side].sendall(data)


def closed_port():
    """A loopback port on which nothing listens: a proxy that refuses every connection."""
    with socket.create_server(("127.0.0.1", 0)) as probe:
        return probe.getsockname()[1]
