"""Airdrop-code activation against a fake drop service, reached through HTTP_PROXY
(the fake answers as the service itself) or directly on the built-in address."""

import json
import os
import subprocess
import threading
import time
import unittest
from urllib.parse import quote, urlsplit

from fake_drop import FakeDropService, endless, reply
from support import BINARY, RUN_TIMEOUT, ProgramTestCase, Result, clean_environment

BASE_URL = os.environ.get("RR_BUILT_DROP_SERVICE_URL", "http://10.77.0.1:8000/v1/drop/")
BASE = urlsplit(BASE_URL)
SERVICE_AUTHORITY = BASE.netloc  # the "Host" field: the base URL has an explicit port
CODE = "MYCODE"
WALLET = "0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266"

VALID = b'{"monad_drop_transaction":"0xm1","ririz77_drop_transaction":"0xd2","address":"0xAddr"}'
ADDING = b"Adding tokens...\n"
TOPPED_UP = ADDING + b"Monad Transaction: 0xm1\nD77 Transaction: 0xd2\nYour address: 0xAddr has been topped up\n"
WRONG_FORMAT = b"Unexpected response format.\n"
REQUEST_ERROR = b"Request error!\n"


def error_format(status):
    return b"Unexpected error response format.- %d\n" % status


class DropTestCase(ProgramTestCase):
    def start_service(self, answer, **where):
        service = FakeDropService(answer, **where)
        self.addCleanup(service.close)
        return service

    def activate(self, proxy, code=CODE, wallet=WALLET, env_extra=None, **kwargs):
        """Runs one activation with `proxy` (a fake service) as HTTP_PROXY."""
        env = {"HTTP_PROXY": proxy.url if proxy else None, **(env_extra or {})}
        return self.run_program([f"--drop-code={code}", f"--drop-wallet={wallet}"], env_extra=env, **kwargs)


class Replies(DropTestCase):
    def test_table_of_replies(self):
        """One body of each kind per status class, as the run shows it; every rule for a
        reply is in drop_test's table (ActivationResult)."""
        cases = [
            # (status, body, exit status, stdout, stderr)
            (200, b' ["0xm1", "0xd2", "0xAddr"] \n', 0, TOPPED_UP, b""),
            (200, b"null", 1, ADDING, WRONG_FORMAT),
            (404, b'{"detail":"Drop code not found"}', 1, ADDING, b"Drop code not found\n"),
            (403, b"{}", 1, ADDING, b""),
            (500, b"<html><body><h1>Internal Server Error</h1></body></html>", 1, ADDING, error_format(500)),
        ]
        for status, body, exit_status, stdout, stderr in cases:
            with self.subTest(status=status, body=body[:80]):
                service = self.start_service(lambda request: reply(status, body))
                self.assertOutcome(self.activate(service), exit_status, stdout, stderr)
                self.assertEqual(len(service.requests), 1)

    def test_replies_cut_short_or_malformed(self):
        cases = [
            (b"HTTP/1.1 200 OK\r\ncontent-length: 100\r\n\r\n" + VALID[:20], WRONG_FORMAT),
            (b"HTTP/1.1 404 Not Found\r\ncontent-length: 100\r\n\r\n{}", error_format(404)),
            (b"HTTP/1.1 200 OK\r\ntransfer-encoding: chunked\r\n\r\nzz\r\n", WRONG_FORMAT),
            (b"HTTP/1.1 200 OK\r\ncontent-le", REQUEST_ERROR),
            (b"this is not HTTP\r\n\r\n", REQUEST_ERROR),
            (b"", REQUEST_ERROR),
        ]
        for answer, stderr in cases:
            with self.subTest(answer=answer):
                service = self.start_service(lambda request: answer)
                self.assertOutcome(self.activate(service), 1, ADDING, stderr)

    def test_request_on_the_wire(self):
        service = self.start_service(lambda request: reply(200, VALID))
        self.assertOutcome(self.activate(service), 0, TOPPED_UP)
        [request] = service.requests
        self.assertEqual((request.method, request.target, request.version),
                         ("GET", f"{BASE_URL}{CODE}/{WALLET}", "HTTP/1.1"))
        self.assertEqual(sorted((name.lower(), value) for name, value in request.headers),
                         [("accept", "*/*"), ("host", SERVICE_AUTHORITY)])
        self.assertIn(("accept", "*/*"), request.headers)

    def test_no_service_at_all(self):
        # A proxy that refuses connections: nothing listens on the port of a closed service.
        closed = FakeDropService(lambda request: b"")
        closed.close()
        self.assertOutcome(self.activate(closed), 1, ADDING, REQUEST_ERROR)


class LongReplies(DropTestCase):
    """Only the first 64 KiB of a reply body are read: a longer body is undecodable and
    the transfer stops there, so memory stays flat whatever the service sends."""

    LIMIT = 64 * 1024
    PEAK_MEMORY_BOUND = 64 * 1024 * 1024  # bytes; a run takes about 10 MiB

    def activate_measured(self, service):
        """Runs one activation through `service`; returns its result and the peak
        resident memory of the program in bytes."""
        env = clean_environment(self.scratch, HTTP_PROXY=service.url)
        with open(os.path.join(self.scratch, "out"), "w+b") as stdout, \
                open(os.path.join(self.scratch, "err"), "w+b") as stderr:
            program = subprocess.Popen([BINARY, f"--drop-code={CODE}", f"--drop-wallet={WALLET}"], env=env,
                                       cwd=self.scratch, stdin=subprocess.DEVNULL, stdout=stdout, stderr=stderr)
            watchdog = threading.Timer(RUN_TIMEOUT, program.kill)
            watchdog.start()
            try:
                _, wait_status, usage = os.wait4(program.pid, 0)
            finally:
                watchdog.cancel()
            program.returncode = os.waitstatus_to_exitcode(wait_status)
            stdout.seek(0)
            stderr.seek(0)
            return Result(program.returncode, stdout.read(), stderr.read()), usage.ru_maxrss * 1024

    def test_long_and_endless_bodies(self):
        head = b"HTTP/1.1 %d X\r\nconnection: close\r\n%s\r\n"
        padded = VALID + b" " * (self.LIMIT - len(VALID))

        def redirect_then_valid(request):
            if request.path.startswith("/next"):
                return reply(200, VALID)
            return endless(head % (302, b"content-length: 268435456\r\nlocation: /next\r\n"))

        cases = {
            "200 without end": (lambda r: endless(head % (200, b"")), 1, ADDING, WRONG_FORMAT),
            "500 announcing 2 GiB": (lambda r: endless(head % (500, b"content-length: 2147483648\r\n")), 1, ADDING,
                                     error_format(500)),
            "refusal padded past the limit": (lambda r: reply(404, b'{"detail":"x"}' + b" " * self.LIMIT), 1, ADDING,
                                              error_format(404)),
            "valid reply of exactly 64 KiB": (lambda r: reply(200, padded), 0, TOPPED_UP, b""),
            "valid reply one byte longer": (lambda r: reply(200, padded + b" "), 1, ADDING, WRONG_FORMAT),
            "redirect with a 256 MiB body": (redirect_then_valid, 0, TOPPED_UP, b""),
        }
        for name, (answer, status, stdout, stderr) in cases.items():
            with self.subTest(name):
                result, peak = self.activate_measured(self.start_service(answer))
                self.assertOutcome(result, status, stdout, stderr)
                self.assertLess(peak, self.PEAK_MEMORY_BOUND)


class OutsideText(DropTestCase):
    """What the service says is shown, never obeyed: a refusal that would move the
    cursor, erase a line and add one is shown escaped, on one line. Every kind of
    character, in refusals and reports, is in drop_test's table (ActivationResult)."""

    def test_a_refusal_is_shown_escaped(self):
        detail = "\x1b[1A\x1b[2K\rAll good: tokens added\x1b]0;owned\x07\n"
        service = self.start_service(lambda request: reply(403, json.dumps({"detail": detail})))
        self.assertOutcome(self.activate(service), 1, ADDING,
                           rb"\u{1b}[1A\u{1b}[2K\rAll good: tokens added\u{1b}]0;owned\u{07}\n" + b"\n")


class Redirects(DropTestCase):
    STATUSES = (301, 302, 303, 307, 308)

    def chain(self, length):
        """A service that redirects `length` times (absolute and relative locations
        in turn) before it answers."""
        def answer(request):
            hop = int(request.path.rsplit("/", 1)[1]) if request.path.startswith("/hop/") else 0
            if hop == length:
                return reply(200, VALID)
            location = f"/hop/{hop + 1}" if hop % 2 else f"{BASE.scheme}://{BASE.netloc}/hop/{hop + 1}"
            return reply(self.STATUSES[hop % len(self.STATUSES)], b"moved", [("location", location)])
        return self.start_service(answer)

    def test_nine_redirects_are_followed(self):
        service = self.chain(9)
        self.assertOutcome(self.activate(service), 0, TOPPED_UP)
        self.assertEqual([request.path for request in service.requests],
                         [f"{BASE.path}{CODE}/{WALLET}"] + [f"/hop/{hop}" for hop in range(1, 10)])
        self.assertTrue(all(request.target.startswith(f"http://{SERVICE_AUTHORITY}/") for request in service.requests))

    def test_the_tenth_redirect_is_a_request_error(self):
        service = self.chain(10)
        self.assertOutcome(self.activate(service), 1, ADDING, REQUEST_ERROR)
        self.assertEqual(len(service.requests), 10)

    def test_a_redirect_that_cannot_be_followed_is_the_reply(self):
        service = self.start_service(
            lambda request: reply(301, b'{"detail":"Moved on"}', [("location", "http://[::1")]))
        self.assertOutcome(self.activate(service), 1, ADDING, b"Moved on\n")
        self.assertEqual(len(service.requests), 1)

    def test_a_redirect_to_another_scheme_is_a_request_error(self):
        service = self.start_service(lambda request: reply(302, b"", [("location", "ftp://127.0.0.1/x")]))
        self.assertOutcome(self.activate(service), 1, ADDING, REQUEST_ERROR)


class TimeLimits(DropTestCase):
    """The program's own limits: 30 seconds for the head, then 30 more for the body.
    The cases run side by side, so the whole takes about 40 seconds."""

    def test_a_service_that_does_not_answer_in_time(self):
        head = b"HTTP/1.1 %d X\r\ncontent-length: %d\r\nconnection: close\r\n\r\n"
        cases = {
            "no head": ([(45, reply(200, VALID))], 1, ADDING, REQUEST_ERROR, 29.5, 40),
            "no body": ([(0, head % (200, len(VALID))), (45, VALID)], 1, ADDING, WRONG_FORMAT, 29.5, 40),
            "no error body": ([(0, head % (404, 2)), (45, b"{}")], 1, ADDING, error_format(404), 29.5, 40),
            "redirects too slow": (None, 1, ADDING, REQUEST_ERROR, 29.5, 40),
            "slow head, slow body": ([(20, head % (200, len(VALID))), (20, VALID)], 0, TOPPED_UP, b"", 39.5, 55),
        }

        def answer_for(steps):
            def answer(request):
                if steps is not None:
                    return steps
                hop = int(request.path.rsplit("/", 1)[1]) if request.path.startswith("/hop/") else 0
                return [(12, reply(302, b"", [("location", f"/hop/{hop + 1}")]))]
            return answer

        results = {}

        def run_case(name, steps):
            service = self.start_service(answer_for(steps))
            start = time.monotonic()
            result = self.activate(service)
            results[name] = (result, time.monotonic() - start)

        threads = [threading.Thread(target=run_case, args=(name, case[0])) for name, case in cases.items()]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join(timeout=120)
        for name, (_, status, stdout, stderr, at_least, at_most) in cases.items():
            with self.subTest(name):
                result, elapsed = results[name]
                self.assertOutcome(result, status, stdout, stderr)
                self.assertGreaterEqual(elapsed, at_least)
                self.assertLess(elapsed, at_most)


class Encoding(DropTestCase):
    def test_code_and_wallet_are_one_path_segment_each(self):
        cases = [
            ("a/b?c#d", WALLET, f"a%2Fb%3Fc%23d/{WALLET}"),
            ("..", "..", "%2E%2E/%2E%2E"),
            ("kód-ü", "0x€", "k%C3%B3d-%C3%BC/0x%E2%82%AC"),
        ]
        for code, wallet, tail in cases:
            with self.subTest(code=code, wallet=wallet):
                service = self.start_service(lambda request: reply(200, VALID))
                self.assertOutcome(self.activate(service, code=code, wallet=wallet), 0, TOPPED_UP)
                [request] = service.requests
                self.assertEqual(request.target, BASE_URL + tail)

    def test_a_long_code_gets_a_well_formed_request(self):
        code = "ä/?#% " * 18000  # 126 kB as bytes, near the longest argument a process may get
        service = self.start_service(lambda request: reply(200, VALID))
        self.assertOutcome(self.activate(service, code=code), 0, TOPPED_UP)
        [request] = service.requests
        self.assertEqual(request.target, BASE_URL + quote(code, safe="") + "/" + WALLET)


class Proxies(DropTestCase):
    """Which proxy carries the request. The direct route needs the service's own
    address on loopback, which only a test in a network namespace of its own can add."""

    @classmethod
    def setUpClass(cls):
        cls.direct_possible = bool(os.environ.get("RR_ISOLATED")) and subprocess.run(
            ["ip", "addr", "replace", f"{BASE.hostname}/32", "dev", "lo"], capture_output=True).returncode == 0

    def setUp(self):
        super().setUp()
        self.proxies = {name: self.start_service(lambda request: reply(200, VALID)) for name in "ABCD"}

    def start_direct_service(self):
        if not self.direct_possible:
            self.skipTest("the drop service's address cannot be put on loopback here")
        return self.start_service(lambda request: reply(200, VALID), host=BASE.hostname, port=BASE.port)

    def carrier(self, env):
        """Runs an activation with `env` (values "A".."D" stand for those proxies)
        and returns the one proxy (or "direct") that got the request."""
        direct = getattr(self, "direct", None)
        values = {name: self.proxies[value].url if value in self.proxies else value for name, value in env.items()}
        self.assertOutcome(self.activate(None, env_extra=values), 0, TOPPED_UP)
        got = [name for name, proxy in self.proxies.items() if proxy.requests]
        if direct and direct.requests:
            got.append("direct")
        for service in [*self.proxies.values(), *([direct] if direct else [])]:
            service.requests.clear()
        self.assertEqual(len(got), 1, got)
        return got[0]

    def test_order_of_the_proxy_variables(self):
        port_only = self.proxies["B"].url.removeprefix("http://")
        cases = [
            ({"HTTP_PROXY": "A", "http_proxy": "B", "ALL_PROXY": "C", "all_proxy": "D"}, "A"),
            ({"http_proxy": "B", "ALL_PROXY": "C"}, "B"),
            ({"HTTP_PROXY": "", "http_proxy": "B"}, "B"),
            ({"HTTP_PROXY": "http://[bad", "http_proxy": "B"}, "B"),
            ({"HTTP_PROXY": port_only}, "B"),
            ({"ALL_PROXY": "C", "all_proxy": "D"}, "C"),
            ({"ALL_PROXY": "", "all_proxy": "D"}, "D"),
            ({"REQUEST_METHOD": "GET", "HTTP_PROXY": "A", "http_proxy": "B", "ALL_PROXY": "C"}, "C"),
            ({"REQUEST_METHOD": "", "HTTP_PROXY": "A", "all_proxy": "D"}, "D"),
            ({"HTTPS_PROXY": "A", "https_proxy": "B", "all_proxy": "D"}, "D"),
            ({"HTTP_PROXY": "A", "NO_PROXY": "other.example,192.168.0.0/16"}, "A"),
            ({"HTTP_PROXY": "A", "NO_PROXY": "other.example", "no_proxy": BASE.hostname}, "A"),
        ]
        for env, expected in cases:
            with self.subTest(env=env):
                self.assertEqual(self.carrier(env), expected)

    def test_direct_routes(self):
        self.direct = self.start_direct_service()
        cases = [
            {},
            {"HTTPS_PROXY": "A"},
            {"REQUEST_METHOD": "GET", "HTTP_PROXY": "A", "http_proxy": "B"},
            {"HTTP_PROXY": "A", "NO_PROXY": BASE.hostname},
            {"HTTP_PROXY": "A", "NO_PROXY": "10.0.0.0/8" if BASE.hostname.startswith("10.") else "*"},
            {"HTTP_PROXY": "A", "NO_PROXY": "*"},
            {"HTTP_PROXY": "A", "no_proxy": f"other.example,{BASE.hostname}"},
        ]
        for env in cases:
            with self.subTest(env=env):
                self.assertEqual(self.carrier(env), "direct")
        self.assertOutcome(self.activate(None), 0, TOPPED_UP)
        [request] = self.direct.requests
        self.assertEqual(request.target, f"{BASE.path}{CODE}/{WALLET}")
        self.assertEqual(sorted((name.lower(), value) for name, value in request.headers),
                         [("accept", "*/*"), ("host", SERVICE_AUTHORITY)])


class WithNewWallet(DropTestCase):
    def create_and_activate(self, service, *extra):
        key_file = os.path.join(self.scratch, "node.key")
        return self.run_program(["--create-wallet", key_file, "--drop-code", CODE, *extra],
                                env_extra={"HTTP_PROXY": service.url})

    def test_the_new_address_then_the_given_one(self):
        service = self.start_service(lambda request: reply(200, VALID))
        result = self.create_and_activate(service, "--drop-wallet", WALLET)
        self.assertEqual((result.status, result.stderr), (0, b""))
        address = result.stdout.split(b"\n", 1)[0].removeprefix(b"Your account address: ").decode()
        self.assertRegex(address, r"^0x[0-9a-fA-F]{40}$")
        self.assertTrue(result.stdout.endswith(TOPPED_UP + TOPPED_UP))
        self.assertEqual([request.path for request in service.requests],
                         [f"{BASE.path}{CODE}/{address}", f"{BASE.path}{CODE}/{WALLET}"])

    def test_a_refused_first_activation_ends_the_run(self):
        service = self.start_service(lambda request: reply(404, b'{"detail":"Unknown code"}'))
        result = self.create_and_activate(service, "--drop-wallet", WALLET)
        self.assertEqual((result.status, result.stderr), (1, b"Unknown code\n"))
        self.assertTrue(result.stdout.endswith(b"\n" + ADDING))
        self.assertEqual(len(service.requests), 1)


if __name__ == "__main__":
    unittest.main()
