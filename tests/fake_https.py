"""Fake services on 127.0.0.1 for the Hub connection tests: a test certificate
authority made with the openssl command, an HTTPS server with scenario routes, an
HTTP CONNECT proxy, a SOCKS proxy and a listener that never answers. Every socket wait is bounded."""

import gzip
import json
import re
import socket
import ssl
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from socketserver import StreamRequestHandler, ThreadingTCPServer

from support import issue_certificate, make_certificates

SOCKET_TIMEOUT = 30  # seconds; no exchange in the tests comes near it


class TestAuthority:
    """A CA and a server certificate for 127.0.0.1 and localhost, made in `folder`."""

    def __init__(self, folder, name="Test CA"):
        self.folder = folder
        self.ca_file, self.cert_file, self.key_file = make_certificates(folder, ["127.0.0.1", "localhost"], name)

    def issue(self, names, stem):
        """Another server certificate of this CA, for `names`; (certificate, key) paths."""
        return issue_certificate(self.folder, names, stem)


class _Service:
    """A socketserver server (self._server) run in a thread of its own."""

    def _serve(self):
        self.port = self._server.server_address[1]
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()

    def close(self):
        self._server.shutdown()
        self._server.server_close()
        self._thread.join(timeout=SOCKET_TIMEOUT)


class _TcpServer(ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        pass  # clients that drop a connection on purpose are part of the tests


class _Server(_TcpServer, ThreadingHTTPServer):
    pass


class HttpsOrigin(_Service):
    """An HTTPS origin server on 127.0.0.1, reached directly or through the proxies below,
    whose routes are the test scenarios (see _Handler.do_GET). Records every request and
    counts connections. Its certificate is the authority's server certificate, or the
    (certificate, key) paths given."""

    GZIP_TEXT = b"decoded text " * 50

    def __init__(self, authority, certificate=None):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(*(certificate or (authority.cert_file, authority.key_file)))
        self.requests = []  # (path, [(name, value), ...]) in arrival order
        self.connections = 0
        self._lock = threading.Lock()
        origin = self

        class Handler(_Handler):
            fake = origin

        self._server = _Server(("127.0.0.1", 0), Handler)
        plain_accept = self._server.get_request

        def tls_accept():
            sock, address = plain_accept()
            sock.settimeout(SOCKET_TIMEOUT)
            with origin._lock:
                origin.connections += 1
            # The handshake runs in the handler's thread, not in the accepting one.
            return context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False), address

        self._server.get_request = tls_accept
        self._serve()
        self.base = f"https://127.0.0.1:{self.port}"

    def record(self, path, headers):
        with self._lock:
            self.requests.append((path, headers))



# Replies written byte by byte, for replies no well-behaved server sends.
RAW_REPLIES = {
    "bad-status-code": b"HTTP/1.1 2x0 OK\r\nContent-Length: 0\r\n\r\n",
    "not-http": b"garbage instead of a status line\r\n\r\n",
    "bad-header": b"HTTP/1.1 200 OK\r\nNo colon in this line\r\nContent-Length: 0\r\n\r\n",
    "folded-header": b"HTTP/1.1 200 OK\r\nX-A: one\r\n  folded\r\nContent-Length: 0\r\n\r\n",
    "cut-short": b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly this",
    "cut-short-chunked": b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n",
    "bad-gzip": (b"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 16\r\n\r\n"
                 b"this is not gzip"),
    "huge-location": b"HTTP/1.1 302 Found\r\nLocation: /" + b"a" * (3 << 20) + b"\r\nContent-Length: 0\r\n\r\n",
    "huge-status-line": b"HTTP/1.1 200 " + b"O" * (3 << 20) + b"\r\nContent-Length: 0\r\n\r\n",
    "nothing": b"",
}


class _Handler(BaseHTTPRequestHandler):
    """Routes:
    /file                 200 "hello hub" with Hub-like header fields
    /partial              206 with Content-Range
    /echo                 200, the body the request's header fields as JSON [[name, value], ...]
    /missing              404
    /chain/<n>            302 to /chain/<n-1>; /chain/0 is /echo
    /status/<code>        <code> with Location /echo and body "moved" (none for 304);
                          /status/<code>/no-location without the location
    /location?to=<text>   302 with Location <text>
    /endless              200 with a body that never ends
    /endless-redirect     302 to /file with a body that never ends
    /sized/<n>            200 with a body of n bytes
    /sized-redirect/<n>   302 to /file with a body of n bytes
    /gzip                 200 with a gzip-coded body
    /raw/<name>           the bytes of RAW_REPLIES[name], then the connection closes
    """

    protocol_version = "HTTP/1.1"
    fake = None  # the HttpsOrigin, set by a subclass

    def log_message(self, *args):
        pass

    def do_GET(self):
        self.fake.record(self.path, list(self.headers.items()))
        path, _, query = self.path.partition("?")
        if path == "/file":
            self._reply(200, b"hello hub", [("ETag", '"abc"'), ("X-Repo-Commit", "c0ffee")])
        elif path == "/partial":
            self._reply(206, b"hub", [("Content-Range", "bytes 6-8/9")])
        elif path == "/echo":
            self._reply(200, json.dumps(self.headers.items()).encode(), [("Content-Type", "application/json")])
        elif path == "/missing":
            self._reply(404, b"no such file", [])
        elif m := re.fullmatch(r"/chain/(\d+)", path):
            n = int(m.group(1))
            if n == 0:
                self._reply(200, json.dumps(self.headers.items()).encode(), [])
            else:
                self._reply(302, b"", [("Location", f"/chain/{n - 1}")])
        elif m := re.fullmatch(r"/status/(\d+)(/no-location)?", path):
            fields = [] if m.group(2) else [("Location", "/echo")]
            status = int(m.group(1))
            self._reply(status, b"" if status == 304 else b"moved", fields)
        elif path == "/location":
            self._reply(302, b"", [("Location", query.partition("to=")[2])])
        elif path == "/endless":
            self._endless(200)
        elif path == "/endless-redirect":
            self._endless(302, [("Location", "/file")])
        elif m := re.fullmatch(r"/sized(-redirect)?/(\d+)", path):
            self._reply(302 if m.group(1) else 200, b"x" * int(m.group(2)), [("Location", "/file")] if m.group(1) else [])
        elif path == "/gzip":
            self._reply(200, gzip.compress(HttpsOrigin.GZIP_TEXT), [("Content-Encoding", "gzip")])
        elif m := re.fullmatch(r"/raw/([a-z-]+)", path):
            self.wfile.write(RAW_REPLIES[m.group(1)])
            self.wfile.flush()
            self.close_connection = True
        else:
            self._reply(500, b"unknown test route", [])

    def _endless(self, status, fields=()):
        """A chunked body that goes on until the client leaves (or SOCKET_TIMEOUT)."""
        self.send_response_only(status)
        for name, value in fields:
            self.send_header(name, value)
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        chunk = b"4000\r\n" + b"x" * 0x4000 + b"\r\n"
        self.close_connection = True
        deadline = time.monotonic() + SOCKET_TIMEOUT
        while time.monotonic() < deadline:
            self.wfile.write(chunk)  # fails once the client has closed the connection

    def _reply(self, status, body, fields):
        self.send_response_only(status)
        for name, value in fields:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


class ConnectProxy(_Service):
    """An HTTP proxy on 127.0.0.1 that serves CONNECT only. With `credentials`
    ("user:password") it answers 407 to a request without matching Basic credentials.
    Records the request lines it got."""

    def __init__(self, credentials=None):
        import base64
        self.expected_authorization = (
            "Basic " + base64.b64encode(credentials.encode()).decode() if credentials else None)
        self.requests = []
        proxy = self

        class Handler(StreamRequestHandler):
            timeout = SOCKET_TIMEOUT

            def handle(self):
                request_line = self.rfile.readline(65536).decode("latin-1").strip()
                fields = {}
                while (line := self.rfile.readline(65536).decode("latin-1").strip()):
                    name, _, value = line.partition(":")
                    fields[name.strip().lower()] = value.strip()
                proxy.requests.append(request_line)
                method, target, _ = (request_line.split(" ") + ["", "", ""])[:3]
                if method != "CONNECT":
                    self.wfile.write(b"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n")
                    return
                if proxy.expected_authorization and fields.get("proxy-authorization") != proxy.expected_authorization:
                    self.wfile.write(b"HTTP/1.1 407 Proxy Authentication Required\r\n"
                                     b"Proxy-Authenticate: Basic realm=\"test\"\r\nContent-Length: 0\r\n\r\n")
                    return
                host, _, port = target.rpartition(":")
                upstream = socket.create_connection((host, int(port)), timeout=SOCKET_TIMEOUT)
                self.wfile.write(b"HTTP/1.1 200 Connection established\r\n\r\n")
                self.wfile.flush()
                _relay(self.connection, upstream)

        self._server = _TcpServer(("127.0.0.1", 0), Handler)
        self._serve()
        self.url = f"http://127.0.0.1:{self.port}"



class SocksProxy(_Service):
    """A SOCKS 4, 4a and 5 proxy on 127.0.0.1 (CONNECT only, no authentication).
    Records (version, target host, target port) per tunnel: a name for the
    target when the client left resolving it to the proxy, an address otherwise."""

    def __init__(self):
        self.tunnels = []
        proxy = self

        class Handler(StreamRequestHandler):
            timeout = SOCKET_TIMEOUT

            def handle(self):
                read = self.rfile.read
                version = read(1)[0]
                if version == 5:
                    read(read(1)[0])  # offered methods; "no authentication" is taken
                    self.wfile.write(b"\x05\x00")
                    _, _, _, address_type = read(4)
                    if address_type == 1:
                        host = socket.inet_ntoa(read(4))
                    elif address_type == 3:
                        host = read(read(1)[0]).decode()
                    else:
                        host = socket.inet_ntop(socket.AF_INET6, read(16))
                    port = int.from_bytes(read(2), "big")
                    reply = b"\x05\x00\x00\x01" + bytes(6)
                else:
                    _, port_bytes, address = read(1), read(2), read(4)
                    port = int.from_bytes(port_bytes, "big")
                    _read_to_nul(self.rfile)  # user id
                    host = socket.inet_ntoa(address)
                    if address.startswith(b"\0\0\0") and address != bytes(4):  # 4a: the name follows
                        host = _read_to_nul(self.rfile).decode()
                    reply = b"\x00\x5a" + bytes(6)
                proxy.tunnels.append((version, host, port))
                upstream = socket.create_connection((host, port), timeout=SOCKET_TIMEOUT)
                self.wfile.write(reply)
                self.wfile.flush()
                _relay(self.connection, upstream)

        self._server = _TcpServer(("127.0.0.1", 0), Handler)
        self._serve()



def _read_to_nul(stream):
    data = b""
    while (byte := stream.read(1)) not in (b"", b"\0"):
        data += byte
    return data


def _relay(client, upstream):
    """Copies bytes both ways until either side closes."""

    def pump(source, sink):
        try:
            while (data := source.recv(65536)):
                sink.sendall(data)
        except OSError:
            pass
        finally:
            for s in (source, sink):
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass

    other = threading.Thread(target=pump, args=(upstream, client), daemon=True)
    other.start()
    pump(client, upstream)
    other.join(timeout=SOCKET_TIMEOUT)
    upstream.close()


class SilentListener:
    """Accepts TCP connections on 127.0.0.1 and never sends a byte, so that a TLS
    handshake with it never completes."""

    def __init__(self):
        self._socket = socket.socket()
        self._socket.bind(("127.0.0.1", 0))
        self._socket.listen(8)
        self._socket.settimeout(0.2)
        self.port = self._socket.getsockname()[1]
        self._held = []
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._accept, daemon=True)
        self._thread.start()

    def _accept(self):
        while not self._stop.is_set():
            try:
                self._held.append(self._socket.accept()[0])
            except socket.timeout:
                pass

    def close(self):
        self._stop.set()
        self._thread.join(timeout=SOCKET_TIMEOUT)
        for s in self._held + [self._socket]:
            s.close()
