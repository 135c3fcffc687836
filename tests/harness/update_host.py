#!/usr/bin/env python3
"""A loopback HTTPS update host for tests, the demo and benchmarks (Python standard library).

It answers each path with an `Answer` that the caller sets, and records every request it
receives (request line and headers, in order, names as sent). Paths without an answer get 404.
It listens on 127.0.0.1 only, one thread per connection, one request per connection
(it answers with "connection: close" unless the answer's own headers say otherwise).

As a module:

    from update_host import UpdateHost, Answer
    host = UpdateHost(cert="pki/server.pem", key="pki/server.key", port=0)
    host.start()                      # host.port is the bound port
    host.answer("/latest.json", Answer(body=b'{"version": "0.2.0"}'))
    ...
    host.requests()                   # [Request(request_line, method, target, headers), ...]
    host.stop()                       # also ends connections held silent

Answer fields (all optional):

    status=200, reason=None           status line; None takes the standard phrase
    headers=None                      list of (name, value) sent as given, after the status line
    body=b""                          the body bytes
    content_length=True               True: add "content-length" with the body's length;
                                      False: none (the body ends when the connection closes);
                                      an int: declare this length whatever the body is
    chunked=None                      an int: send "transfer-encoding: chunked" in chunks of at
                                      most this many bytes (content_length is then ignored)
    trailers=()                       (name, value) pairs after the last chunk (chunked only)
    write_size=None, pause=0.0        send the body in writes of this many bytes, sleeping
                                      `pause` seconds between writes
    delay=0.0                         seconds to wait after the request before the head
    stall_after=None                  an int: after this many body bytes, go silent
    silent=False                      read the request and never answer
    protocol="HTTP/1.1"               the protocol named in the status line ("HTTP/1.0")
    gzip=False                        send the body gzip-compressed with "content-encoding: gzip"
                                      (whatever the request asked for)
    endless=False                     repeat the body without end (chunked: one chunk frame per
                                      repetition; else the body is ended only by the closing)
    endless_headers=None              an int: after the status line, header lines of this many
                                      bytes without end, never the blank line (a size beyond
                                      what is ever sent, such as 1 << 30: one line that never
                                      ends)
    reset_after=None                  an int: after this many body bytes, reset the connection
                                      (TCP RST, no TLS close_notify)
    close_notify=True                 False: end the connection with a bare TCP close, without
                                      TLS close_notify

Endless answers are paced by write_size and pause, and end when the client goes away, when the
host stops, after ENDLESS_LIMIT seconds or after ENDLESS_BYTES bytes, whichever comes first.

Silence lasts until the host stops, at most SILENCE_LIMIT seconds.

Host-wide, `host.stall_handshake = True` makes it accept connections and hold them without ever
answering the TLS hand-shake. `host.connections()` gives the monotonic time of every accepted
connection, `Request.received_at` the time its request was read in full.

Command line:

    python3 update_host.py --cert C --key K [--port 0] [answer options] [--control]

prints one line `{"port": N}` on standard output when it listens. The answer options set the
answer for /latest.json: --version V [--notes TEXT] (a manifest object) or --body-file F, plus
--status, --header "name: value" (repeatable), --no-content-length, --chunked N, --delay S,
--silent. Without --control it serves until SIGINT or SIGTERM.

With --control it reads JSON commands from standard input, one a line, and answers each with
one JSON line on standard output; end of input stops the host:

    {"answer": {"path": "/latest.json", <Answer fields>, "body_hex": "..."}}  -> {"ok": true}
        (body as hex in "body_hex", or as UTF-8 text in "body"; headers and trailers as
        [[name, value], ...] or as an object)
    {"requests": true}   -> {"requests": [{"request_line": "...", "headers": [[n, v], ...]}]}
    {"clear": true}      -> {"ok": true}   (forgets the recorded requests)
"""

import argparse
import dataclasses
import gzip
import http
import json
import signal
import socket
import ssl
import struct
import sys
import threading
import time

SILENCE_LIMIT = 60.0
REQUEST_TIMEOUT = 10.0
MAX_REQUEST_HEAD = 65536
ENDLESS_LIMIT = 60.0
ENDLESS_BYTES = 1 << 30


@dataclasses.dataclass
class Answer:
    status: int = 200
    reason: str | None = None
    headers: list | None = None
    body: bytes = b""
    content_length: bool | int = True
    chunked: int | None = None
    trailers: tuple | list = ()
    write_size: int | None = None
    pause: float = 0.0
    delay: float = 0.0
    stall_after: int | None = None
    silent: bool = False
    protocol: str = "HTTP/1.1"
    gzip: bool = False
    endless: bool = False
    endless_headers: int | None = None
    reset_after: int | None = None
    close_notify: bool = True


@dataclasses.dataclass
class Request:
    request_line: str
    method: str
    target: str
    headers: list  # [(name as sent, value), ...]
    received_at: float = 0.0  # time.monotonic() when the request had been read


class UpdateHost:
    def __init__(self, cert, key, port=0, bind="127.0.0.1"):
        self._context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self._context.load_cert_chain(cert, key)
        self._context.set_alpn_protocols(["http/1.1"])
        self._listener = socket.create_server((bind, port))
        self.port = self._listener.getsockname()[1]
        self._answers = {}
        self._requests = []
        self._connections = []
        self.stall_handshake = False
        self._lock = threading.Lock()
        self._stopping = threading.Event()
        self._thread = None

    def start(self):
        self._thread = threading.Thread(target=self._accept_loop, daemon=True)
        self._thread.start()
        return self

    def stop(self):
        self._stopping.set()
        try:
            self._listener.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self._listener.close()
        if self._thread:
            self._thread.join(timeout=5)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    def answer(self, path, answer):
        with self._lock:
            self._answers[path] = answer

    def requests(self):
        with self._lock:
            return list(self._requests)

    def connections(self):
        """time.monotonic() of each accepted connection, in order."""
        with self._lock:
            return list(self._connections)

    def clear(self):
        with self._lock:
            self._requests.clear()
            self._connections.clear()

    def _accept_loop(self):
        while not self._stopping.is_set():
            try:
                connection, _ = self._listener.accept()
            except OSError:
                return
            with self._lock:
                self._connections.append(time.monotonic())
            threading.Thread(target=self._serve, args=(connection,), daemon=True).start()

    def _serve(self, raw):
        try:
            raw.settimeout(REQUEST_TIMEOUT)
            # Each write goes out at once: the head and the body are separate writes, and
            # Nagle's algorithm would hold the body back until the client's delayed ACK.
            raw.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            if self.stall_handshake:
                self._hold_silent()
                return
            with self._context.wrap_socket(raw, server_side=True) as connection:
                request = self._read_request(connection)
                if request is None:
                    return
                with self._lock:
                    self._requests.append(request)
                    answer = self._answers.get(request.target.split("?", 1)[0])
                if answer is None:
                    answer = Answer(status=404, body=b"not found\n")
                self._respond(connection, answer)
        except (OSError, ssl.SSLError):
            pass  # the client went away or failed the hand-shake; nothing to report
        finally:
            raw.close()

    @staticmethod
    def _read_request(connection):
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = connection.recv(4096)
            if not chunk or len(data) > MAX_REQUEST_HEAD:
                return None
            data += chunk
        head = data.split(b"\r\n\r\n", 1)[0].decode("latin-1")
        lines = head.split("\r\n")
        parts = lines[0].split(" ")
        headers = []
        for line in lines[1:]:
            name, _, value = line.partition(":")
            headers.append((name, value.strip()))
        return Request(request_line=lines[0], method=parts[0],
                       target=parts[1] if len(parts) > 1 else "", headers=headers,
                       received_at=time.monotonic())

    def _hold_silent(self):
        self._stopping.wait(SILENCE_LIMIT)

    def _respond(self, connection, answer):
        if answer.delay:
            if self._stopping.wait(answer.delay):
                return
        if answer.silent:
            self._hold_silent()
            return
        reason = answer.reason
        if reason is None:
            try:
                reason = http.HTTPStatus(answer.status).phrase
            except ValueError:
                reason = "Status"
        status_line = f"{answer.protocol} {answer.status} {reason}"
        if answer.endless_headers is not None:
            connection.sendall((status_line + "\r\n").encode("latin-1"))
            self._send_stream(connection, _endless_lines(answer.endless_headers,
                                                         answer.write_size or 16384), answer)
            return

        body = gzip.compress(answer.body, mtime=0) if answer.gzip else answer.body
        head = [status_line]
        headers = list(answer.headers) if answer.headers is not None else [
            ("content-type", "application/json")]
        names = {name.lower() for name, _ in headers}
        if answer.gzip and "content-encoding" not in names:
            headers.append(("content-encoding", "gzip"))
        if answer.chunked:
            headers.append(("transfer-encoding", "chunked"))
        elif answer.content_length is True:
            headers.append(("content-length", str(len(body))))
        elif answer.content_length is not False:
            headers.append(("content-length", str(answer.content_length)))
        if "connection" not in names:
            headers.append(("connection", "close"))
        head += [f"{name}: {value}" for name, value in headers]
        connection.sendall(("\r\n".join(head) + "\r\n\r\n").encode("latin-1"))

        if answer.endless:
            self._send_stream(connection, _repeated(body, answer.chunked, answer.write_size),
                              answer)
            return
        if answer.stall_after is not None:
            body = body[:answer.stall_after]
        if answer.chunked:
            pieces = [body[i:i + answer.chunked] for i in range(0, len(body), answer.chunked)]
            frames = [b"%x\r\n" % len(p) + p + b"\r\n" for p in pieces]
            if answer.stall_after is None and answer.reset_after is None:
                trailer = "".join(f"{n}: {v}\r\n" for n, v in answer.trailers)
                frames.append(b"0\r\n" + trailer.encode("latin-1") + b"\r\n")
            data = b"".join(frames)
        else:
            data = body
        if answer.reset_after is not None:
            self._send(connection, data[:answer.reset_after], answer)
            _reset(connection)
            return
        self._send(connection, data, answer)
        if answer.stall_after is not None:
            self._hold_silent()
            return
        if not answer.close_notify:
            return  # the caller's close is a bare TCP close
        try:
            connection.settimeout(2)
            connection.unwrap()  # close_notify, so that a body without a length ends cleanly
        except (OSError, ssl.SSLError, ValueError):
            pass

    def _send(self, connection, data, answer):
        size = answer.write_size or len(data) or 1
        for offset in range(0, len(data), size):
            if offset and answer.pause:
                if self._stopping.wait(answer.pause):
                    return
            connection.sendall(data[offset:offset + size])

    def _send_stream(self, connection, pieces, answer):
        """Sends pieces until the client goes away or a bound of endless answers is reached."""
        deadline = time.monotonic() + ENDLESS_LIMIT
        sent = 0
        for piece in pieces:
            if self._stopping.is_set() or time.monotonic() > deadline or sent > ENDLESS_BYTES:
                return
            connection.sendall(piece)  # raises once the client has gone
            sent += len(piece)
            if answer.pause and self._stopping.wait(answer.pause):
                return


def _endless_lines(line_size, piece_size):
    """Header lines of line_size bytes ("x-pad: aaa..." and CR LF) without end, in pieces."""
    prefix, end = b"x-pad: ", b"\r\n"
    line_size = max(line_size, len(prefix) + len(end) + 1)
    position = 0  # within the current line
    while True:
        piece = bytearray()
        while len(piece) < piece_size:
            room = piece_size - len(piece)
            if position < len(prefix):
                take = prefix[position:position + room]
            elif position < line_size - len(end):
                take = b"a" * min(line_size - len(end) - position, room)
            else:
                take = end[position - (line_size - len(end)):][:room]
            piece += take
            position = (position + len(take)) % line_size
        yield bytes(piece)


def _repeated(body, chunk_size, write_size):
    """The body over and over: as chunk frames of at most chunk_size bytes, or raw."""
    if chunk_size:
        pieces = (body[i:i + chunk_size] for i in range(0, len(body), chunk_size))
        frames = b"".join(b"%x\r\n" % len(p) + p + b"\r\n" for p in pieces)
    else:
        frames = body
    if not frames:
        raise ValueError("an endless answer needs a body")
    size = write_size or 16384
    data = frames * max(1, -(-size // len(frames)))  # at least one piece's worth
    offset = 0
    while True:
        piece = data[offset:offset + size]
        if len(piece) < size:
            piece += data[:size - len(piece)]
        offset = (offset + size) % len(frames)
        yield piece


def _reset(connection):
    """Ends the connection with a TCP reset: no close_notify, unsent data dropped."""
    connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    connection.close()


def answer_from_json(command):
    """An Answer from a control command's fields (see the module text)."""
    fields = {f.name for f in dataclasses.fields(Answer)}
    values = {k: v for k, v in command.items() if k in fields}
    if "body_hex" in command:
        values["body"] = bytes.fromhex(command["body_hex"])
    elif "body" in command:
        values["body"] = command["body"].encode("utf-8")
    for key in ("headers", "trailers"):
        if isinstance(values.get(key), dict):
            values[key] = list(values[key].items())
        elif values.get(key) is not None:
            values[key] = [tuple(pair) for pair in values[key]]
    return Answer(**values)


def _run_control(host):
    for line in sys.stdin:
        if not line.strip():
            continue
        command = json.loads(line)
        if "answer" in command:
            wanted = command["answer"]
            host.answer(wanted.get("path", "/latest.json"), answer_from_json(wanted))
            reply = {"ok": True}
        elif "requests" in command:
            reply = {"requests": [{"request_line": r.request_line,
                                   "headers": [list(h) for h in r.headers]}
                                  for r in host.requests()]}
        elif "clear" in command:
            host.clear()
            reply = {"ok": True}
        else:
            reply = {"error": "unknown command"}
        print(json.dumps(reply), flush=True)


def main(argv=None):
    parser = argparse.ArgumentParser(description="Loopback HTTPS update host for tests.")
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--control", action="store_true")
    parser.add_argument("--version")
    parser.add_argument("--notes")
    parser.add_argument("--body-file")
    parser.add_argument("--status", type=int, default=200)
    parser.add_argument("--header", action="append", default=[])
    parser.add_argument("--no-content-length", action="store_true")
    parser.add_argument("--chunked", type=int)
    parser.add_argument("--delay", type=float, default=0.0)
    parser.add_argument("--silent", action="store_true")
    args = parser.parse_args(argv)

    host = UpdateHost(args.cert, args.key, port=args.port)
    body = None
    if args.body_file:
        with open(args.body_file, "rb") as f:
            body = f.read()
    elif args.version is not None:
        manifest = {"version": args.version}
        if args.notes is not None:
            manifest["notes"] = args.notes
        body = json.dumps(manifest, ensure_ascii=False).encode("utf-8")
    if body is not None or args.silent or args.status != 200:
        headers = None
        if args.header:
            headers = [tuple(part.strip() for part in h.split(":", 1)) for h in args.header]
        host.answer("/latest.json", Answer(
            status=args.status, headers=headers, body=body or b"",
            content_length=not args.no_content_length, chunked=args.chunked,
            delay=args.delay, silent=args.silent))
    host.start()
    print(json.dumps({"port": host.port}), flush=True)

    if args.control:
        try:
            _run_control(host)
        finally:
            host.stop()
        return 0
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    while not stop.wait(1.0):
        pass
    host.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
