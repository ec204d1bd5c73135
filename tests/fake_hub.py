"""A fake Hugging Face Hub for the end-to-end tests, on 127.0.0.1 only.

The program reaches it as an HTTP CONNECT proxy (ALL_PROXY): every tunnel is
answered with TLS under a certificate from a test CA (made with the openssl
command; pass its file in SSL_CERT_FILE), for the Hub host and for a CDN host.
Like the real Hub, small files are answered by the Hub itself (etag,
x-repo-commit, Content-Range) and large ones are redirected to the CDN with
x-linked-etag and x-linked-size. Every request is logged for the tests to check.

`serve_directly` also opens a plain HTTPS listener on 127.0.0.1 (the certificate
names 127.0.0.1 and localhost too) for clients that take the Hub URL as a
parameter; there the CDN is the same listener, and the few JSON routes of the
Hub's API that a snapshot download uses (repository revision, file tree, paths
info) are answered too. Fault fields of HubFile make a reply break on purpose.
"""

import hashlib
import json
import zlib
import re
import socketserver
import ssl
import threading
import time
import urllib.parse
from dataclasses import dataclass, field
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import support

HUB_HOST = "huggingface.co"
CDN_HOST = "cdn-lfs.huggingface.co"
COMMIT = "0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c"
EMBEDDING = ("nomic-ai/nomic-embed-text-v1.5-GGUF", "nomic-embed-text-v1.5.Q4_K_M.gguf")
IO_TIMEOUT = 20  # seconds a connection may stay silent before the fake gives up on it
SURPLUS_LIMIT = 256 << 20  # bytes of surplus the fake sends at most (decoded, for gzip), then it stops
SURPLUS_FRAMINGS = ("length", "chunked", "close", "gzip")


def make_certificates(folder):
    """Writes ca.pem (the CA to trust) and server.pem/server.key (both hosts) into
    `folder`; returns (ca path, certificate path, key path)."""
    return support.make_certificates(folder, [HUB_HOST, CDN_HOST, "localhost", "127.0.0.1"], "Fake Hub Test CA")


def git_object_id(content):
    return hashlib.sha1(b"blob %d\0" % len(content) + content).hexdigest()


@dataclass
class HubFile:
    """One file of a repository and how the fake answers for it."""
    content: bytes
    large: bool = False                 # redirected to the CDN, tagged with its SHA-256
    commit: str = COMMIT
    probe_headers: dict = field(default_factory=dict)  # lower-case name: value to send instead (None: drop)
    entity_tag: str = None              # the tag to announce instead of the computed one
    announced_size: int = None          # the size to announce instead of the real one
    ignore_range: bool = False          # answer downloads ("bytes=N-") with 200 and the whole content
    bytes_per_second: int = None        # throttle the download body
    moved_to: str = None                # a repository that every request is redirected to (307, path only)
    # Faults. A download reply is one to a request whose Range is not "bytes=0-0".
    drop_after: int = None              # download replies: the head, this many body bytes, then the connection closes
    stall_after: int = None             # download replies: the head, this many body bytes, then silence
    stall_for: float = IO_TIMEOUT       # seconds of that silence before the fake closes the connection
    stalling: threading.Event = field(default_factory=threading.Event)  # set when the silence begins
    raw_hub_reply: bytes = None         # the Hub answers every request for the file with these bytes and closes
    cdn_loop: bool = False              # the CDN redirects every request for the blob to the same URL
    cdn_scheme: str = "https"           # the scheme of the Hub's redirects to the CDN
    cdn_status: int = 302               # the status of the Hub's redirects to the CDN
    download_reply: tuple = None        # the Hub answers download requests with (status, headers, body)
    surplus: str = None                 # download replies: after the content, more bytes without end (up
                                        # to SURPLUS_LIMIT), framed as one of SURPLUS_FRAMINGS; "length"
                                        # announces them in Content-Length (1 MiB of them)

    def tag(self):
        if self.entity_tag is not None:
            return self.entity_tag
        return hashlib.sha256(self.content).hexdigest() if self.large else git_object_id(self.content)

    def size(self):
        return len(self.content) if self.announced_size is None else self.announced_size


@dataclass
class Request:
    host: str
    path: str
    headers: dict  # lower-case names


class InterceptingHubProxy:
    """An HTTP CONNECT proxy that answers every tunnel itself with TLS, playing the Hub
    and its CDN, and the repositories it serves; use as a context manager."""

    def __init__(self, certificate, key):
        self.files = {}
        self.requests = []
        self.plain_requests = []  # heads of requests sent to the proxy in clear text, not through a tunnel
        self.direct_url = None
        self._lock = threading.Lock()
        self._closing = threading.Event()
        self._direct = None
        self._tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self._tls.load_cert_chain(certificate, key)
        hub = self

        class Proxy(socketserver.BaseRequestHandler):
            def handle(self):
                hub._tunnel(self.request, self.client_address, self.server)

        self._server = socketserver.ThreadingTCPServer(("127.0.0.1", 0), Proxy, bind_and_activate=True)
        self._server.daemon_threads = True
        self.proxy_url = "http://127.0.0.1:%d" % self._server.server_address[1]

    def __enter__(self):
        threading.Thread(target=self._server.serve_forever, daemon=True).start()
        return self

    def __exit__(self, *exc):
        self._closing.set()
        self._server.shutdown()
        self._server.server_close()
        if self._direct is not None:
            self._direct.shutdown()
            self._direct.server_close()

    def serve_directly(self):
        """Opens the plain HTTPS listener; returns its base URL (also in direct_url)."""
        hub = self
        tls = self._tls

        class Direct(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                hub._answer(self, "direct")

            def do_POST(self):
                hub._answer(self, "direct")

            def log_message(self, *args):
                pass

        class Server(ThreadingHTTPServer):
            daemon_threads = True

            def handle_error(self, request, client_address):
                pass

            def get_request(self):
                connection, address = super().get_request()
                connection.settimeout(IO_TIMEOUT)
                # The handshake runs in the handler's thread, at its first read.
                return tls.wrap_socket(connection, server_side=True, do_handshake_on_connect=False), address

        self._direct = Server(("127.0.0.1", 0), Direct)
        threading.Thread(target=self._direct.serve_forever, daemon=True).start()
        self.direct_url = "https://127.0.0.1:%d" % self._direct.server_address[1]
        return self.direct_url

    def add(self, repository, name, hub_file):
        self.files[(repository, name)] = hub_file
        return hub_file

    def requests_for(self, host):
        with self._lock:
            return [r for r in self.requests if r.host == host]

    def request_count(self):
        with self._lock:
            return len(self.requests)

    # --- the tunnel -------------------------------------------------------------

    def _tunnel(self, connection, address, server):
        connection.settimeout(IO_TIMEOUT)
        head = b""
        while b"\r\n\r\n" not in head:
            piece = connection.recv(1)
            if not piece:
                return
            head += piece
        match = re.match(rb"CONNECT ([^ :]+):443 HTTP/1\.[01]\r\n", head)
        if not head.startswith(b"CONNECT "):
            with self._lock:
                self.plain_requests.append(head)
        if not match or match.group(1).decode() not in (HUB_HOST, CDN_HOST):
            connection.sendall(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n")
            return
        host = match.group(1).decode()
        connection.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
        try:
            tls = self._tls.wrap_socket(connection, server_side=True)
        except (ssl.SSLError, OSError):
            return
        hub = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                hub._answer(self, host)

            def log_message(self, *args):
                pass

        try:
            Handler(tls, address, server)
        except (ssl.SSLError, OSError):
            pass
        finally:
            tls.close()

    # --- the Hub and the CDN ----------------------------------------------------

    def _answer(self, handler, host):
        headers = {k.lower(): v for k, v in handler.headers.items()}
        with self._lock:
            self.requests.append(Request(host, handler.path, headers))
        body = handler.rfile.read(int(headers.get("content-length", "0")))
        path = urllib.parse.unquote(handler.path.split("?", 1)[0])
        hub, cdn = host in (HUB_HOST, "direct"), host in (CDN_HOST, "direct")
        if host == "direct" and path.startswith("/api/models/"):
            return self._answer_api(handler, path[len("/api/models/"):], body)
        resolved = re.fullmatch(r"/(.+?)/resolve/([^/]+)/(.+)", path)
        if hub and resolved:
            repository, revision, name = resolved.groups()
            hub_file = self.files.get((repository, name))
            if hub_file is None or revision not in ("main", hub_file.commit):
                return self._send(handler, 404, {"x-error-code": "EntryNotFound"}, b"Entry not found")
            if hub_file.raw_hub_reply is not None:
                handler.close_connection = True
                return handler.wfile.write(hub_file.raw_hub_reply)
            if hub_file.download_reply is not None and handler.headers.get("Range", "") != "bytes=0-0":
                return self._send(handler, *hub_file.download_reply)
            if hub_file.moved_to:
                return self._send(handler, 307, {"location": f"/{hub_file.moved_to}/resolve/main/{name}"}, b"")
            if hub_file.large:
                cdn_base = self.direct_url if host == "direct" else f"{hub_file.cdn_scheme}://{CDN_HOST}"
                return self._redirect_to_cdn(handler, repository, hub_file, cdn_base)
            return self._send_content(handler, hub_file, self._probe_headers(hub_file, {"etag": f'"{hub_file.tag()}"'}))
        if cdn and path.startswith("/blobs/"):
            for hub_file in list(self.files.values()):
                if hub_file.large and path == "/blobs/" + hub_file.tag():
                    if hub_file.cdn_loop:
                        return self._send(handler, 302, {"location": f"https://{CDN_HOST}{handler.path}"}, b"")
                    return self._send_content(handler, hub_file, {"etag": f'"{hub_file.tag()}"'})
        return self._send(handler, 404, {}, b"Not found")

    def _answer_api(self, handler, route, body):
        """The Hub API routes of a snapshot download, for the files added here."""
        match = re.fullmatch(r"(.+?)/(revision|tree|paths-info)/([^/]+)", route)
        files = {name: f for (repository, name), f in self.files.items() if match and repository == match.group(1)}
        if not files:
            return self._send(handler, 404, {"x-error-code": "RepoNotFound"}, b"Repository not found")
        commit = next(iter(files.values())).commit
        kind = match.group(2)
        if kind == "revision":
            reply = {"_id": "0" * 24, "id": match.group(1), "sha": commit, "private": False,
                     "lastModified": "2026-01-01T00:00:00.000Z"}
        else:
            wanted = json.loads(body)["paths"] if kind == "paths-info" else sorted(files)
            reply = [self._path_info(name, files[name]) for name in wanted if name in files]
        self._send(handler, 200, {"content-type": "application/json"}, json.dumps(reply).encode())

    @staticmethod
    def _path_info(name, hub_file):
        info = {"type": "file", "path": name, "size": hub_file.size(),
                "oid": git_object_id(hub_file.content) if not hub_file.large else git_object_id(b"pointer"),
                "lastCommit": {"id": hub_file.commit, "title": "add", "date": "2026-01-01T00:00:00.000Z"}}
        if hub_file.large:
            info["lfs"] = {"oid": hub_file.tag(), "size": hub_file.size(), "pointerSize": 134}
        return info

    def _probe_headers(self, hub_file, extra):
        headers = {"x-repo-commit": hub_file.commit, **extra}
        headers.update(hub_file.probe_headers)
        return headers

    def _redirect_to_cdn(self, handler, repository, hub_file, cdn_base):
        headers = self._probe_headers(hub_file, {
            "location": f"{cdn_base}/blobs/{hub_file.tag()}?repo={urllib.parse.quote(repository, safe='')}",
            "etag": f'"{git_object_id(b"pointer " + hub_file.content[:64])}"',
            "x-linked-etag": f'"{hub_file.tag()}"',
            "x-linked-size": str(hub_file.size()),
        })
        self._send(handler, hub_file.cdn_status, headers, b"")

    def _send_content(self, handler, hub_file, headers):
        content, size = hub_file.content, hub_file.size()
        range_field = handler.headers.get("Range", "")
        fault = {} if range_field == "bytes=0-0" else {"drop_after": hub_file.drop_after,
                                                       "stall_after": hub_file.stall_after,
                                                       "stall": (hub_file.stall_for, hub_file.stalling)}
        ranged = re.fullmatch(r"bytes=(\d+)-(\d*)", range_field)
        if hub_file.surplus and range_field != "bytes=0-0":
            first = int(ranged.group(1)) if ranged else 0
            headers = {**headers, "content-range": f"bytes {first}-{len(content) - 1}/{size}"}
            return self._send_with_surplus(handler, headers, content[first:], hub_file.surplus)
        if ranged is None or (hub_file.ignore_range and not ranged.group(2)):
            return self._send(handler, 200, headers, content, hub_file.bytes_per_second, **fault)
        first = int(ranged.group(1))
        last = int(ranged.group(2)) if ranged.group(2) else len(content) - 1
        if first >= len(content):
            return self._send(handler, 416, {"content-range": f"bytes */{size}"}, b"")
        last = min(last, len(content) - 1)
        headers = {**headers, "content-range": f"bytes {first}-{last}/{size}"}
        if "content-range" in hub_file.probe_headers:
            headers["content-range"] = hub_file.probe_headers["content-range"]
        self._send(handler, 206, headers, content[first:last + 1], hub_file.bytes_per_second, **fault)

    def _send_with_surplus(self, handler, headers, body, framing):
        """A 206 reply carrying `body` and then more, until SURPLUS_LIMIT or until the
        client goes away."""
        handler.send_response(206)
        for name, value in headers.items():
            handler.send_header(name, value)
        piece = b"s" * (64 << 10)
        pieces = SURPLUS_LIMIT // len(piece)
        if framing == "length":
            pieces = (1 << 20) // len(piece)
            handler.send_header("Content-Length", str(len(body) + pieces * len(piece)))
        elif framing == "chunked":
            handler.send_header("Transfer-Encoding", "chunked")
        elif framing == "gzip":
            handler.send_header("Content-Encoding", "gzip")
        handler.send_header("Connection", "close")
        handler.close_connection = True
        handler.end_headers()
        gzip = zlib.compressobj(9, zlib.DEFLATED, 31) if framing == "gzip" else None

        def send(data):
            if gzip is not None:
                data = gzip.compress(data)
            if framing == "chunked" and data:
                data = b"%x\r\n%s\r\n" % (len(data), data)
            handler.wfile.write(data)

        try:
            send(body)
            for _ in range(pieces):
                send(piece)
            if gzip is not None:
                handler.wfile.write(gzip.flush())
            if framing == "chunked":
                handler.wfile.write(b"0\r\n\r\n")
            handler.wfile.flush()
        except OSError:
            pass  # the client stopped reading: what it should do

    def _send(self, handler, status, headers, body, bytes_per_second=None, drop_after=None, stall_after=None,
              stall=(IO_TIMEOUT, None)):
        """Sends a reply whose head announces all of `body`; with `drop_after` or
        `stall_after`, only that many bytes of it follow before the connection is
        closed or goes silent (for `stall`'s seconds, or until the fake closes; its
        event is set as the silence begins)."""
        handler.send_response(status)
        for name, value in headers.items():
            if value is not None:
                handler.send_header(name, value)
        handler.send_header("Content-Length", str(len(body)))
        handler.end_headers()
        cut = drop_after if drop_after is not None else stall_after
        if cut is not None:
            handler.wfile.write(body[:cut])
            handler.wfile.flush()
            handler.close_connection = True
            if stall_after is not None:
                seconds, stalling = stall
                if stalling is not None:
                    stalling.set()
                self._closing.wait(seconds)
            return
        if bytes_per_second is None:
            handler.wfile.write(body)
            return
        piece = max(1, bytes_per_second // 20)
        for at in range(0, len(body), piece):
            handler.wfile.write(body[at:at + piece])
            handler.wfile.flush()
            time.sleep(0.05)
