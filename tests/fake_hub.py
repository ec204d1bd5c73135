"""A fake Hugging Face Hub for the end-to-end tests, on 127.0.0.1 only.

The program reaches it as an HTTP CONNECT proxy (ALL_PROXY): every tunnel is
answered with TLS under a certificate from a test CA (made with the openssl
command; pass its file in SSL_CERT_FILE), for the Hub host and for a CDN host.
Like the real Hub, small files are answered by the Hub itself (etag,
x-repo-commit, Content-Range) and large ones are redirected to the CDN with
x-linked-etag and x-linked-size. Every request is logged for the tests to check.
"""

import hashlib
import os
import re
import socketserver
import ssl
import subprocess
import threading
import time
import urllib.parse
from dataclasses import dataclass, field
from http.server import BaseHTTPRequestHandler

HUB_HOST = "huggingface.co"
CDN_HOST = "cdn-lfs.huggingface.co"
COMMIT = "0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c"
EMBEDDING = ("nomic-ai/nomic-embed-text-v1.5-GGUF", "nomic-embed-text-v1.5.Q4_K_M.gguf")
IO_TIMEOUT = 20  # seconds a connection may stay silent before the fake gives up on it


def make_certificates(directory):
    """Writes ca.pem (the CA to trust) and server.pem/server.key (both hosts) into
    `directory`; returns (ca path, certificate path, key path)."""
    def openssl(*args):
        subprocess.run(["openssl", *args], cwd=directory, check=True, capture_output=True, timeout=60)

    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    openssl("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Fake Hub Test CA",
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("req", *ec, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=" + HUB_HOST)
    with open(os.path.join(directory, "server.ext"), "w") as ext:
        ext.write(f"subjectAltName=DNS:{HUB_HOST},DNS:{CDN_HOST}\n"
                  "basicConstraints=critical,CA:FALSE\nextendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-out", "server.pem", "-days", "2", "-extfile", "server.ext")
    return tuple(os.path.join(directory, name) for name in ("ca.pem", "server.pem", "server.key"))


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


class FakeHub:
    """The proxy server and the repositories it serves; use as a context manager."""

    def __init__(self, certificate, key):
        self.files = {}
        self.requests = []
        self._lock = threading.Lock()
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
        self._server.shutdown()
        self._server.server_close()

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
        path = urllib.parse.unquote(handler.path.split("?", 1)[0])
        if host == HUB_HOST and "/resolve/main/" in path:
            repository, name = path[1:].split("/resolve/main/", 1)
            hub_file = self.files.get((repository, name))
            if hub_file is None:
                return self._send(handler, 404, {"x-error-code": "EntryNotFound"}, b"Entry not found")
            if hub_file.moved_to:
                return self._send(handler, 307, {"location": f"/{hub_file.moved_to}/resolve/main/{name}"}, b"")
            if hub_file.large:
                return self._redirect_to_cdn(handler, repository, hub_file)
            return self._send_content(handler, hub_file, self._probe_headers(hub_file, {"etag": f'"{hub_file.tag()}"'}))
        if host == CDN_HOST and path.startswith("/blobs/"):
            for hub_file in list(self.files.values()):
                if hub_file.large and path == "/blobs/" + hub_file.tag():
                    return self._send_content(handler, hub_file, {"etag": f'"{hub_file.tag()}"'})
        return self._send(handler, 404, {}, b"Not found")

    def _probe_headers(self, hub_file, extra):
        headers = {"x-repo-commit": hub_file.commit, **extra}
        headers.update(hub_file.probe_headers)
        return headers

    def _redirect_to_cdn(self, handler, repository, hub_file):
        headers = self._probe_headers(hub_file, {
            "location": f"https://{CDN_HOST}/blobs/{hub_file.tag()}?repo={urllib.parse.quote(repository, safe='')}",
            "etag": f'"{git_object_id(b"pointer " + hub_file.content[:64])}"',
            "x-linked-etag": f'"{hub_file.tag()}"',
            "x-linked-size": str(hub_file.size()),
        })
        self._send(handler, 302, headers, b"")

    def _send_content(self, handler, hub_file, headers):
        content, size = hub_file.content, hub_file.size()
        ranged = re.fullmatch(r"bytes=(\d+)-(\d*)", handler.headers.get("Range", ""))
        if ranged is None or (hub_file.ignore_range and not ranged.group(2)):
            return self._send(handler, 200, headers, content, hub_file.bytes_per_second)
        first = int(ranged.group(1))
        last = int(ranged.group(2)) if ranged.group(2) else len(content) - 1
        if first >= len(content):
            return self._send(handler, 416, {"content-range": f"bytes */{size}"}, b"")
        last = min(last, len(content) - 1)
        headers = {**headers, "content-range": f"bytes {first}-{last}/{size}"}
        if "content-range" in hub_file.probe_headers:
            headers["content-range"] = hub_file.probe_headers["content-range"]
        self._send(handler, 206, headers, content[first:last + 1], hub_file.bytes_per_second)

    @staticmethod
    def _send(handler, status, headers, body, bytes_per_second=None):
        handler.send_response(status)
        for name, value in headers.items():
            if value is not None:
                handler.send_header(name, value)
        handler.send_header("Content-Length", str(len(body)))
        handler.end_headers()
        if bytes_per_second is None:
            handler.wfile.write(body)
            return
        piece = max(1, bytes_per_second // 20)
        for at in range(0, len(body), piece):
            handler.wfile.write(body[at:at + piece])
            handler.wfile.flush()
            time.sleep(0.05)
