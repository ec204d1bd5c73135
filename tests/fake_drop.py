"""A fake drop service on loopback for the end-to-end tests.

The same server answers whether it is reached directly or as an HTTP proxy (which
receives the whole URL on the request line), and records every request head."""

import socketserver
import threading
from dataclasses import dataclass
from urllib.parse import urlsplit

HEAD_READ_TIMEOUT = 10  # seconds a client may take to send its request head


@dataclass
class Request:
    method: str
    target: str  # as on the request line: absolute through a proxy, else the path
    version: str
    headers: list  # (name, value) pairs in the order received, names as sent

    @property
    def path(self):
        """The path and query of the target, whichever form it has."""
        if self.target.startswith("/"):
            return self.target
        parts = urlsplit(self.target)
        return parts.path + ("?" + parts.query if parts.query else "")


def reply(status, body=b"", fields=()):
    """A whole response that closes the connection after it."""
    if isinstance(body, str):
        body = body.encode()
    head = f"HTTP/1.1 {status} Whatever\r\ncontent-length: {len(body)}\r\nconnection: close\r\n"
    head += "".join(f"{name}: {value}\r\n" for name, value in fields)
    return head.encode() + b"\r\n" + body


def endless(head, chunk=b"x" * 65536):
    """Steps that send `head`, then body bytes without end: until the client goes
    away or the service is closed."""
    yield 0, head
    while True:
        yield 0, chunk


class FakeDropService:
    """Answers each request with `answer(request)`: bytes to send, or an iterable of
    (pause in seconds, bytes) steps sent one after the other. The connection is
    closed after the answer; pauses end early when the service is closed."""

    def __init__(self, answer, host="127.0.0.1", port=0):
        self.answer = answer
        self.requests = []
        self._lock = threading.Lock()
        self._closing = threading.Event()
        service = self

        class Handler(socketserver.BaseRequestHandler):
            def handle(self):
                service._handle(self.request)

        class Server(socketserver.ThreadingTCPServer):
            daemon_threads = True
            allow_reuse_address = True

        self._server = Server((host, port), Handler)
        self.host, self.port = self._server.server_address[:2]
        self.url = f"http://{self.host}:{self.port}"
        self._thread = threading.Thread(target=self._server.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True)
        self._thread.start()

    def close(self):
        self._closing.set()
        self._server.shutdown()
        self._server.server_close()
        self._thread.join(timeout=10)

    def _handle(self, connection):
        connection.settimeout(HEAD_READ_TIMEOUT)
        data = b""
        try:
            while b"\r\n\r\n" not in data:
                chunk = connection.recv(65536)
                if not chunk:
                    return
                data += chunk
        except OSError:
            return
        request = parse_head(data.split(b"\r\n\r\n", 1)[0])
        with self._lock:
            self.requests.append(request)
        steps = self.answer(request)
        if isinstance(steps, bytes):
            steps = [(0, steps)]
        try:
            for pause, chunk in steps:
                if self._closing.wait(pause):
                    return
                connection.sendall(chunk)
        except OSError:
            pass


def parse_head(head):
    lines = head.decode("latin-1").split("\r\n")
    method, target, version = lines[0].split(" ", 2)
    headers = []
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers.append((name, value.strip()))
    return Request(method, target, version, headers)
