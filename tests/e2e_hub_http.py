"""The two Hub connection kinds against a fake HTTPS server on 127.0.0.1 whose CA
the test makes (SSL_CERT_FILE), run through the driver tests/hub_http_driver.cpp."""

import json
import os
import re
import tempfile
import time
import unittest
import urllib.parse

from fake_https import ConnectProxy, HttpsOrigin, SilentListener, SocksProxy, TestAuthority
from support import clean_environment, run

DRIVER = os.environ["RR_HUB_HTTP_DRIVER"]
# The most of a body that reaches no sink which is read to its end, so that the
# connection can be reused: kMaxDrainedBody in src/hub_http/hub_connection.cpp.
DRAINED_BODY_LIMIT = 64 * 1024


def setUpModule():
    global SCRATCH, AUTHORITY, STRANGER, EMPTY_DIR, ORIGIN
    SCRATCH = tempfile.TemporaryDirectory(prefix="rr-hub-http-")
    for name in ("ca", "stranger", "empty"):
        os.mkdir(os.path.join(SCRATCH.name, name))
    AUTHORITY = TestAuthority(os.path.join(SCRATCH.name, "ca"))
    STRANGER = TestAuthority(os.path.join(SCRATCH.name, "stranger"), name="Stranger CA")
    EMPTY_DIR = os.path.join(SCRATCH.name, "empty")
    ORIGIN = HttpsOrigin(AUTHORITY)


def tearDownModule():
    ORIGIN.close()
    SCRATCH.cleanup()


def drive(*steps, ca_file=None, connect_limit_ms=None, **env_extra):
    """Runs the driver with `steps` and returns one parsed outcome per step."""
    env = clean_environment(SCRATCH.name, SSL_CERT_FILE=ca_file or AUTHORITY.ca_file, SSL_CERT_DIR=EMPTY_DIR,
                            **env_extra)
    args = ["--connect-limit-ms", str(connect_limit_ms)] if connect_limit_ms else []
    for step in steps:
        args += step
    result = run(args, env=env, executable=DRIVER)
    if result.status != 0:
        raise AssertionError(f"driver failed with {result.status}: {result.stderr!r} {result.stdout!r}")
    return [json.loads(line) for line in result.stdout.decode().splitlines()]


def probe(path_or_url, *headers):
    return ["probe", _url(path_or_url)] + [a for h in headers for a in ("-H", h)]


def download(path_or_url, *headers, stop=None):
    step = ["download", _url(path_or_url)] + [a for h in headers for a in ("-H", h)]
    return step + ([f"--stop-at-{stop}"] if stop else [])


def _url(path_or_url):
    return ORIGIN.base + path_or_url if path_or_url.startswith("/") else path_or_url


def body(outcome):
    return bytes.fromhex(outcome["body_hex"])


def header(head, name):
    return next((v for n, v in head["headers"] if n.lower() == name.lower()), None)


def urls_requested(since):
    """The URLs that reached the origin after its first `since` requests, in order,
    as the origin saw them: its Host field and the path."""
    return [f"https://{dict(fields)['Host']}{path}" for path, fields in ORIGIN.requests[since:]]


class Replies(unittest.TestCase):
    def test_ok_and_partial_replies(self):
        first = len(ORIGIN.requests)
        ok, partial, probed = drive(download("/file"), download("/partial", "Range: bytes=6-"),
                                    probe("/file", "Range: bytes=0-0"))
        self.assertEqual(urls_requested(first), [ORIGIN.base + path for path in ("/file", "/partial", "/file")])
        self.assertEqual(ok["head"]["status"], 200)
        self.assertEqual(header(ok["head"], "etag"), '"abc"')
        self.assertEqual(header(ok["head"], "x-repo-commit"), "c0ffee")
        self.assertEqual(body(ok), b"hello hub")
        self.assertEqual(ok["events"][0]["head"], ok["head"])  # the head reaches the sink first
        self.assertEqual(ok["events"][1:], ["body"])
        self.assertEqual((partial["head"]["status"], body(partial)), (206, b"hub"))
        self.assertEqual(header(partial["head"], "Content-Range"), "bytes 6-8/9")
        self.assertEqual(probed["head"]["status"], 200)

    def test_every_request_carries_the_header_set_in_order(self):
        (outcome,) = drive(download("/echo", "User-Agent: unknown/None; hub/1; c++/unknown",
                                    "Authorization: Bearer tok", "X-Empty: ", "Range: bytes=0-"))
        self.assertEqual(json.loads(body(outcome)), [
            ["Host", f"127.0.0.1:{ORIGIN.port}"], ["Accept", "*/*"], ["accept-encoding", "gzip"],
            ["User-Agent", "unknown/None; hub/1; c++/unknown"], ["Authorization", "Bearer tok"],
            ["X-Empty", ""], ["Range", "bytes=0-"]])

    def test_status_400_and_above_is_a_failure_that_reaches_no_sink(self):
        probed, downloaded, redirected = drive(probe("/missing"), download("/missing"),
                                               download("/location?to=/missing"))
        self.assertEqual(probed, {"failure": f"{ORIGIN.base}/missing: status code 404"})
        self.assertEqual(downloaded["failure"], f"{ORIGIN.base}/missing: status code 404")
        self.assertEqual(downloaded["events"], [])
        self.assertEqual(redirected["failure"], f"{ORIGIN.base}/missing: status code 404 "
                                                f"(redirected from {ORIGIN.base}/location?to=/missing)")

    def test_gzip_body_is_decoded(self):
        (outcome,) = drive(download("/gzip"))
        self.assertEqual(body(outcome), HttpsOrigin.GZIP_TEXT)
        self.assertEqual(header(outcome["head"], "Content-Encoding"), "gzip")

    def test_a_sink_can_stop_the_transfer(self):
        at_head, at_body, after = drive(download("/file", stop="head"), download("/file", stop="body"),
                                        download("/file"))
        self.assertTrue(at_head["aborted"])
        self.assertEqual([list(e) if isinstance(e, dict) else e for e in at_head["events"]], [["head"]])
        self.assertTrue(at_body["aborted"])
        self.assertEqual(at_body["events"][1:], ["body"])
        self.assertEqual(body(after), b"hello hub")  # the connection is usable afterwards

    def test_unread_bodies_are_drained_only_so_far(self):
        started = time.monotonic()
        first = len(ORIGIN.requests)
        probed, redirected = drive(probe("/endless"), download("/endless-redirect"))
        self.assertLess(time.monotonic() - started, 20)
        self.assertEqual(probed["head"]["status"], 200)
        self.assertEqual(urls_requested(first)[-1], ORIGIN.base + "/file")
        self.assertEqual(body(redirected), b"hello hub")

    def test_a_body_one_byte_past_the_drain_limit_costs_the_connection(self):
        """A probe's body and a followed redirect's reach no sink: up to the limit they
        are read to their end and the connection serves the next request; one byte more
        and the connection is dropped, so the next request opens another."""
        for size, connections in ((DRAINED_BODY_LIMIT, 1), (DRAINED_BODY_LIMIT + 1, 2)):
            for steps in ([probe(f"/sized/{size}"), probe("/file")], [download(f"/sized-redirect/{size}")]):
                with self.subTest(size=size, first=steps[0][1]):
                    before, first = ORIGIN.connections, len(ORIGIN.requests)
                    outcomes = drive(*steps)
                    self.assertEqual([outcome["head"]["status"] for outcome in outcomes], [200] * len(steps))
                    self.assertEqual(urls_requested(first)[-1], ORIGIN.base + "/file")
                    self.assertEqual(ORIGIN.connections - before, connections)

    def test_idle_connections_are_reused_per_kind(self):
        before = ORIGIN.connections
        outcomes = drive(probe("/file"), probe("/file"), download("/file"), download("/chain/2"), probe("/file"))
        self.assertTrue(all("head" in o for o in outcomes), outcomes)
        self.assertEqual(ORIGIN.connections - before, 2)


class Redirects(unittest.TestCase):
    """Which status, count and location is followed is the policy's (src/hub_http/redirect_test.cpp):
    here one redirect followed and one handed back per connection kind, and what only a
    server shows."""

    def test_a_fifth_redirect_fails_after_four_followed(self):
        first = len(ORIGIN.requests)
        (five,) = drive(download("/chain/5"))
        self.assertEqual(five["failure"], f"{ORIGIN.base}/chain/1: Too Many Redirects: reached max redirects (5)")
        self.assertEqual(five["events"], [])
        self.assertEqual(urls_requested(first), [f"{ORIGIN.base}/chain/{n}" for n in (5, 4, 3, 2, 1)])

    def test_probe_follows_no_redirect(self):
        first = len(ORIGIN.requests)
        (outcome,) = drive(probe("/chain/1"))
        self.assertEqual(outcome["head"]["status"], 302)
        self.assertEqual(header(outcome["head"], "location"), "/chain/0")
        self.assertEqual(urls_requested(first), [ORIGIN.base + "/chain/1"])

    def test_the_download_follows_a_redirect_status_and_hands_another_back(self):
        first = len(ORIGIN.requests)
        followed, handed_back = drive(download("/status/307"), download("/status/300"))
        self.assertEqual(followed["head"]["status"], 200)
        self.assertEqual(json.loads(body(followed))[0], ["Host", f"127.0.0.1:{ORIGIN.port}"])  # /echo's body
        self.assertEqual(handed_back["head"]["status"], 300)
        self.assertEqual(handed_back["events"][0]["head"]["status"], 300)
        self.assertEqual(body(handed_back), b"moved")
        self.assertEqual(urls_requested(first), [ORIGIN.base + path for path in ("/status/307", "/echo", "/status/300")])

    def test_repeated_requests_drop_credentials_cookie_and_length(self):
        first = len(ORIGIN.requests)
        (outcome,) = drive(download("/chain/2", "User-Agent: ua", "Authorization: Bearer tok", "Cookie: a=b",
                                    "Content-Length: 0", "Range: bytes=3-"))
        self.assertIn("head", outcome)
        requests = ORIGIN.requests[first:]
        self.assertEqual([path for path, _ in requests], ["/chain/2", "/chain/1", "/chain/0"])
        names = [[name for name, _ in fields] for _, fields in requests]
        self.assertEqual(names[0], ["Host", "Accept", "accept-encoding", "User-Agent", "Authorization", "Cookie",
                                    "Content-Length", "Range"])
        for repeated in names[1:]:
            self.assertEqual(repeated, ["Host", "Accept", "accept-encoding", "User-Agent", "Range"])

    def test_locations_resolve_against_the_request_url(self):
        first = len(ORIGIN.requests)
        outcomes = drive(download("/location?to=echo"), download(f"/location?to=https://localhost:{ORIGIN.port}/echo"))
        self.assertEqual([outcome["head"]["status"] for outcome in outcomes], [200, 200])
        self.assertEqual(urls_requested(first)[1::2], [ORIGIN.base + "/echo", f"https://localhost:{ORIGIN.port}/echo"])

    def test_only_dots_as_written_are_dot_segments(self):
        """A location's "." and ".." segments are removed and "%2E" is sent as it came,
        with every release of libcurl (8 would take it for a dot)."""
        first = len(ORIGIN.requests)
        drive(download("/location?to=/a/./b/../echo"), download("/location?to=/a/%2E%2E/%2e/echo"))
        self.assertEqual(urls_requested(first)[1::2], [ORIGIN.base + "/a/echo", ORIGIN.base + "/a/%2E%2E/%2e/echo"])

    def test_unresolvable_location_is_a_bad_url(self):
        (outcome,) = drive(download("/location?to=http://[bad"))
        self.assertEqual(outcome["failure"], f"{ORIGIN.base}/location?to=http://[bad: Bad URL: Bad redirection: http://[bad")

    def test_megabytes_of_location_are_a_failure(self):
        (outcome,) = drive(download("/raw/huge-location"))
        # the kind and detail are the program's, the cause libcurl's: 7.88's, then 8.14's wording
        self.assertRegex(outcome["failure"], "^" + re.escape(ORIGIN.base + "/raw/huge-location: Bad Header: line too long: ")
                         + "(Out of memory|A value or data field grew larger than allowed)$")


class BadReplies(unittest.TestCase):
    def test_malformed_replies_are_failures(self):
        cases = [
            ("bad-status-code", "Bad Status"),
            ("not-http", "Bad Status"),
            ("huge-status-line", "Bad Status: line too long"),
            ("bad-header", "Bad Header"),
            ("folded-header", "Bad Header"),
            ("cut-short", "Network Error: "),
            ("cut-short-chunked", "Network Error: "),
            ("bad-gzip", "Network Error: "),
            ("nothing", "Network Error: "),
        ]
        outcomes = drive(*[download(f"/raw/{name}") for name, _ in cases], probe("/raw/not-http"))
        for (name, text), outcome in zip(cases + [("not-http", "Bad Status")], outcomes):
            self.assertTrue(outcome["failure"].startswith(f"{ORIGIN.base}/raw/{name}: {text}"), outcome)

    def test_untrusted_certificate_is_a_network_error(self):
        outcomes = drive(probe("/file"), download("/file"), ca_file=STRANGER.ca_file)
        for outcome in outcomes:
            self.assertRegex(outcome["failure"], "^" + ORIGIN.base + "/file: Network Error: .*certificate")

    def test_a_certificate_for_another_host_is_refused(self):
        """A server whose certificate the trusted CA issued for another name than the
        one asked for is refused before any request, by name or by address."""
        elsewhere = HttpsOrigin(AUTHORITY, AUTHORITY.issue(["hub.example"], "elsewhere"))
        self.addCleanup(elsewhere.close)
        urls = [f"https://{host}:{elsewhere.port}/file" for host in ("127.0.0.1", "localhost")]
        trusted, *refused = drive(probe("/file"), *[step(url) for url in urls for step in (probe, download)])
        self.assertEqual(trusted["head"]["status"], 200)  # the same CA, for the name asked for
        for url, outcome in zip([url for url in urls for _ in range(2)], refused):
            # libcurl's cause names the host asked for ("host name" in 7.88, "hostname" or "ipv4 address" in 8.14)
            host = urllib.parse.urlsplit(url).hostname
            self.assertRegex(outcome.get("failure", f"no failure: {outcome}"),
                             "^" + re.escape(url) + ": Network Error: .*subject name matches target "
                             "(host ?name|ipv4 address) '" + re.escape(host) + "'$")
        self.assertEqual(elsewhere.requests, [])

    def test_unknown_scheme_and_unknown_host(self):
        scheme, host = drive(download("ftp://127.0.0.1/file"), probe("https://no-such-host.invalid/file"))
        self.assertTrue(scheme["failure"].startswith("ftp://127.0.0.1/file: Unknown Scheme: "), scheme)
        self.assertTrue(host["failure"].startswith("https://no-such-host.invalid/file: Dns Failed: "), host)

    def test_connection_that_never_completes_is_given_up(self):
        listener = SilentListener()
        self.addCleanup(listener.close)
        url = f"https://127.0.0.1:{listener.port}/file"
        started = time.monotonic()
        probed, downloaded = drive(probe(url), download(url), connect_limit_ms=300)
        self.assertLess(time.monotonic() - started, 20)
        for outcome in (probed, downloaded):
            self.assertTrue(outcome["failure"].startswith(f"{url}: Connection Failed: "), outcome)


class Proxies(unittest.TestCase):
    def setUp(self):
        self.proxy = ConnectProxy()
        self.addCleanup(self.proxy.close)

    def test_requests_go_through_the_proxy(self):
        outcomes = drive(probe("/file"), download("/chain/1"), HTTPS_PROXY=self.proxy.url,
                         NO_PROXY="*", no_proxy="127.0.0.1")
        self.assertTrue(all(o["head"]["status"] == 200 for o in outcomes), outcomes)
        self.assertTrue(self.proxy.requests)
        self.assertTrue(all(r == f"CONNECT 127.0.0.1:{ORIGIN.port} HTTP/1.1" for r in self.proxy.requests),
                        self.proxy.requests)

    def test_unusable_all_proxy_falls_through_to_https_proxy(self):
        (outcome,) = drive(download("/file"), ALL_PROXY="ftp://127.0.0.1:1", HTTPS_PROXY=self.proxy.url)
        self.assertEqual(body(outcome), b"hello hub")
        self.assertEqual(len(self.proxy.requests), 1)

    def test_without_a_usable_variable_requests_go_direct(self):
        # libcurl itself would take an https proxy; only the schemes chosen here count.
        https_proxy = "https" + self.proxy.url.removeprefix("http")
        (outcome,) = drive(download("/file"), ALL_PROXY="::not a proxy::", https_proxy=https_proxy)
        self.assertEqual(body(outcome), b"hello hub")
        self.assertEqual(self.proxy.requests, [])

    def test_socks_proxies(self):
        socks = SocksProxy()
        self.addCleanup(socks.close)
        url = f"https://localhost:{ORIGIN.port}/file"
        for scheme, tunnel in [("socks", (5, "localhost")), ("socks5", (5, "localhost")),
                               ("socks4", (4, "127.0.0.1")), ("socks4a", (4, "localhost"))]:
            (outcome,) = drive(download(url), all_proxy=f"{scheme}://127.0.0.1:{socks.port}")
            self.assertEqual(body(outcome), b"hello hub", scheme)
            self.assertEqual(socks.tunnels.pop(), tunnel + (ORIGIN.port,), scheme)

    def test_proxy_failures(self):
        closed = SilentListener()
        closed.close()  # nothing listens on its port any more
        (refused,) = drive(download("/file"), ALL_PROXY=f"http://127.0.0.1:{closed.port}")
        self.assertTrue(refused["failure"].startswith(f"{ORIGIN.base}/file: Proxy failed to connect: "), refused)

        silent = SilentListener()
        self.addCleanup(silent.close)
        (unanswered,) = drive(probe("/file"), ALL_PROXY=f"127.0.0.1:{silent.port}", connect_limit_ms=300)
        self.assertTrue(unanswered["failure"].startswith(f"{ORIGIN.base}/file: Proxy failed to connect: "), unanswered)

        guarded = ConnectProxy(credentials="user:right")
        self.addCleanup(guarded.close)
        address = f"127.0.0.1:{guarded.port}"
        wrong, right = (drive(download("/file"), ALL_PROXY=f"http://user:{password}@{address}")[0]
                        for password in ("wrong", "right"))
        self.assertTrue(wrong["failure"].startswith(f"{ORIGIN.base}/file: Provided proxy credentials are incorrect"),
                        wrong)
        self.assertEqual(body(right), b"hello hub")


if __name__ == "__main__":
    unittest.main()
