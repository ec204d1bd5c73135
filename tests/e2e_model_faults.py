"""The model job under faults: the real binary against the fake Hub (tests/fake_hub.py)
when the network breaks, the Hub misbehaves, another process races it, or the disk
fails it. After each, the status and message are the documented ones and nothing
in the cache looks whole that is not: a blob holds exactly the content, and a part
file holds a prefix of it."""

import fcntl
import os
import pty
import re
import resource
import select
import shutil
import signal
import struct
import subprocess
import tempfile
import termios
import time
import unittest

import model_support
import syscall_trace
from model_support import REPO, ModelJobTestCase, content_of_size, failure, folder, read, success, write
from fake_hub import CDN_HOST, COMMIT, EMBEDDING, HUB_HOST, HubFile, InterceptingHubProxy
from support import BINARY, RUN_TIMEOUT, clean_environment, is_sanitized_build

NOT_MOUNTED = 99  # status of the mount-namespace wrapper when it may not mount
# Seconds after its last packet that keepalive gives up on a vanished peer: kKeepaliveIdle
# + kKeepaliveInterval × kKeepaliveProbes in src/hub_http/hub_connection.h.
KEEPALIVE_BOUND = 30 + 5 * 6


# The "{bytes}/{total_bytes}" of a progress line.
PROGRESS_COUNTS = re.compile(r"\] (\d+(?:\.\d\d)? (?:[KMGTPE]i)?B)/(\d+(?:\.\d\d)? (?:[KMGTPE]i)?B) ")


def bytes_of(count):
    """The number of bytes of a count as the progress line writes it, to its precision."""
    number, unit = count.split(" ")
    power = "BKMGTPE".index(unit[0])
    return float(number) * 1024 ** power


def wait_until_every_byte_is_delivered(timeout):
    """Waits, at most `timeout` seconds, until no TCP connection of this network
    namespace has bytes unread or unacknowledged, twice in a row a fifth of a second
    apart; True when that came. A fake that has written its reply has not yet had it
    received: a slow program leaves part of it in the sender's queue."""
    deadline = time.monotonic() + timeout
    quiet_polls = 0
    while time.monotonic() < deadline:
        listed = subprocess.run(["ss", "-Htn", "state", "established"], capture_output=True, text=True,
                                timeout=10, check=True).stdout
        queued = [line for line in listed.splitlines() if line.split()[:2] != ["0", "0"]]
        quiet_polls = 0 if queued else quiet_polls + 1
        if quiet_polls == 2:
            return True
        time.sleep(0.2)
    return False


def tree_of(path):
    """Everything below `path` (None when nothing is there): each entry's relative
    path with its content, its link target, or None for a folder."""
    if not os.path.lexists(path):
        return None
    entries = {}
    for parent, folders, files in os.walk(path):
        for entry in folders + files:
            full = os.path.join(parent, entry)
            relative = os.path.relpath(full, path)
            if os.path.islink(full):
                entries[relative] = "-> " + os.readlink(full)
            elif os.path.isdir(full):
                entries[relative] = None
            else:
                entries[relative] = read(full)
    return entries


def setUpModule():
    model_support.set_up_certificates()


class FaultTestCase(ModelJobTestCase):
    def args(self, name, cache=None):
        return ["--hf-repo", REPO, "--hf-model-name", name, "--model-cache", cache or self.cache]

    def start(self, name, cache=None, proxy_url=None):
        """Starts the program in the background, its output going to pipes; with
        `proxy_url`, it reaches the Hub through that fake instead."""
        environment = self.environment(**({"ALL_PROXY": proxy_url} if proxy_url else {}))
        program = subprocess.Popen([BINARY, *self.args(name, cache)], env=clean_environment(self.scratch, **environment),
                                   cwd=self.scratch, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        self.addCleanup(lambda: program.poll() is None and program.kill())
        return program

    def run_on_terminal(self, args):
        """Runs the program with standard error on a pseudo-terminal of 80 columns;
        returns its status, standard output and all that the terminal received."""
        controller, terminal = pty.openpty()
        fcntl.ioctl(terminal, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
        with tempfile.TemporaryFile() as stdout:
            program = subprocess.Popen([BINARY, *args], env=clean_environment(self.scratch, **self.environment()),
                                       cwd=self.scratch, stdin=subprocess.DEVNULL, stdout=stdout, stderr=terminal)
            os.close(terminal)
            received = b""
            deadline = time.monotonic() + RUN_TIMEOUT
            while time.monotonic() < deadline:
                if not select.select([controller], [], [], 0.5)[0]:
                    continue
                try:
                    chunk = os.read(controller, 65536)
                except OSError:  # EIO: the program's side is closed
                    break
                if not chunk:
                    break
                received += chunk
            os.close(controller)
            status = program.wait(timeout=RUN_TIMEOUT)
            stdout.seek(0)
            return status, stdout.read(), received

    def assertPrefixKept(self, hub_file):
        """The part file holds a prefix of the content; returns its length."""
        kept = read(self.part(hub_file))
        self.assertLess(len(kept), len(hub_file.content))
        self.assertEqual(kept, hub_file.content[:len(kept)])
        return len(kept)

    def assertNoBlobNorLink(self, hub_file, name, cache=None):
        self.assertFalse(os.path.exists(self.blob(hub_file, cache=cache)))
        self.assertFalse(os.path.lexists(self.snapshot(name, cache=cache)))

    def assertWhole(self, hub_file, name):
        self.assertEqual(read(self.blob(hub_file)), hub_file.content)
        self.assertEqual(read(self.snapshot(name)), hub_file.content)
        self.assertFalse(os.path.exists(self.part(hub_file)))

    def run_with_mount(self, mount_script, program_args, copy_to=None):
        """Runs the program in a mount namespace of its own after `mount_script`
        (sh, given the cache as $1) has mounted something there; with `copy_to`,
        the cache as the program left it is copied there before the namespace ends.
        Skips the test where mounting is not allowed."""
        script = (f'{{ {mount_script} ; }} 2>/dev/null || exit {NOT_MOUNTED}; cache=$1; copy=$2; shift 2; '
                  '"$@"; status=$?; if [ -n "$copy" ]; then cp -a "$cache/." "$copy/"; fi; exit $status')
        completed = subprocess.run(
            ["unshare", "--mount", "sh", "-c", script, "sh", self.cache, copy_to or "", BINARY, *program_args],
            env=clean_environment(self.scratch, **self.environment()), cwd=self.scratch, stdin=subprocess.DEVNULL,
            capture_output=True, timeout=RUN_TIMEOUT)
        if completed.returncode == NOT_MOUNTED or (completed.returncode != 0 and b"unshare" in completed.stderr):
            self.skipTest("mounting a file system in a mount namespace is not allowed here: "
                          + completed.stderr.decode(errors="replace").strip())
        return completed


class BrokenConnections(FaultTestCase):
    def test_a_connection_dropped_mid_body_keeps_the_bytes_received_and_the_rerun_completes(self):
        large = self.hub.add(REPO, "big.gguf", HubFile(content_of_size(3_000_000), large=True, drop_after=2_500_000))
        result = self.run_program(self.args("big.gguf"), env_extra=self.environment())
        url = f"https://{CDN_HOST}/blobs/{large.tag()}?repo=owner%2Fmodel-GGUF"
        self.assertEqual((result.status, result.stdout), (1, b""))
        prefix = failure(REPO, "big.gguf", f"Unable to download model I/O error {url}: Network Error: ")[:-1]
        self.assertTrue(result.stderr.startswith(prefix), result.stderr)
        # libcurl's cause: the body's end missing (7.88), or TLS cut without its close (8.14 with OpenSSL 3.5)
        self.assertRegex(result.stderr[len(prefix):],
                         rb"^[^\n]*(500000 bytes remaining|unexpected eof while reading)[^\n]*\n$")
        self.assertEqual(self.assertPrefixKept(large), 2_500_000)
        self.assertNoBlobNorLink(large, "big.gguf")

        large.drop_after = None
        self.assertBothLoaded(self.fetch("big.gguf"), "big.gguf")
        self.assertEqual(self.download_ranges(CDN_HOST, large.tag())[-1], "bytes=2500000-")
        self.assertWhole(large, "big.gguf")

    def test_a_hub_that_stalls_after_the_head_is_waited_for_and_a_killed_run_leaves_a_prefix(self):
        large = self.hub.add(REPO, "big.gguf", HubFile(content_of_size(3_000_000), large=True, stall_after=1_500_000))
        program = self.start("big.gguf")
        deadline = time.monotonic() + 2
        while time.monotonic() < deadline and program.poll() is None:
            time.sleep(0.05)
        self.assertIsNone(program.poll(), "the program gave up on a silent connection")  # no data time limit
        program.send_signal(signal.SIGKILL)
        program.communicate(timeout=10)
        self.assertEqual(self.assertPrefixKept(large) % (1 << 20), 0)  # whole buffers only
        self.assertNoBlobNorLink(large, "big.gguf")

        large.stall_after = None
        self.assertBothLoaded(self.fetch("big.gguf"), "big.gguf")
        self.assertWhole(large, "big.gguf")

    def test_a_hub_that_vanishes_ends_the_run_while_a_silent_one_is_waited_for(self):
        """Two downloads stop after 1.5 MB. One Hub stays silent but alive, so its system
        answers the keepalive probes, and is waited for; from then on, every packet of
        the other is dropped, as when a NAT forgets the connection or a proxy loses
        power, and that run ends with the connection failure once the probes go
        unanswered."""
        if os.environ.get("RR_ISOLATED") != "1" or shutil.which("iptables") is None:
            self.skipTest("dropping packets needs iptables and a network namespace of the test's own")
        ca, certificate, key = model_support.CERTIFICATES
        vanishing = InterceptingHubProxy(certificate, key).__enter__()
        self.addCleanup(vanishing.__exit__, None, None, None)
        vanishing.add(*EMBEDDING, HubFile(b"embedding weights\n"))
        content = content_of_size(3_000_000)
        stall = {"stall_after": 1_500_000, "stall_for": KEEPALIVE_BOUND + 60}
        silent_file = self.hub.add(REPO, "big.gguf", HubFile(content, large=True, **stall))
        lost_file = vanishing.add(REPO, "big.gguf", HubFile(content, large=True, **stall))
        lost_cache = os.path.join(self.scratch, "lost-cache")
        os.mkdir(lost_cache)
        silent, lost = self.start("big.gguf"), self.start("big.gguf", lost_cache, vanishing.proxy_url)
        for hub_file in (silent_file, lost_file):
            self.assertTrue(hub_file.stalling.wait(RUN_TIMEOUT), "the download never reached the silence")
        self.assertTrue(wait_until_every_byte_is_delivered(RUN_TIMEOUT), "bytes still in flight before the silence")

        port = vanishing.proxy_url.rsplit(":", 1)[1]
        drop = ["iptables", "-I", "INPUT", "-p", "tcp", "--sport", port, "-j", "DROP"]
        subprocess.run(drop, check=True, capture_output=True)
        self.addCleanup(subprocess.run, [*drop[:1], "-D", *drop[2:]], capture_output=True)
        started = time.monotonic()
        stdout, stderr = lost.communicate(timeout=KEEPALIVE_BOUND + 60)
        waited = time.monotonic() - started
        url = f"https://{CDN_HOST}/blobs/{lost_file.tag()}?repo=owner%2Fmodel-GGUF"
        prefix = failure(REPO, "big.gguf", f"Unable to download model I/O error {url}: Network Error: ")[:-1]
        self.assertEqual((lost.returncode, stdout), (1, b""))
        self.assertTrue(stderr.startswith(prefix), stderr)
        self.assertRegex(stderr[len(prefix):], rb"^[^\n]*Connection timed out[^\n]*\n$")
        self.assertGreater(waited, KEEPALIVE_BOUND / 2)  # the probes' doing, not another failure
        kept = read(os.path.join(folder(lost_cache, REPO), "blobs", lost_file.tag() + ".part"))
        self.assertEqual(kept, content[:1_500_000])  # what came before the loss is kept for the next run

        self.assertIsNone(silent.poll(), "the program gave up on a live but silent Hub")  # no data time limit
        silent.kill()
        silent.communicate(timeout=10)
        self.assertPrefixKept(silent_file)

    def test_a_malformed_status_line_from_the_hub(self):
        url = f"https://{HUB_HOST}/{REPO}/resolve/main/m.gguf"
        cases = [  # the text after the kind is libcurl's, in 7.88's or 8.14's wording
            (b"HTTP/1.1 2x0 OK\r\nContent-Length: 0\r\n\r\n",
             "Unsupported (response code in HTTP response|HTTP/1 subversion in response)"),
            (b"garbage instead of a status line\r\n\r\n", "Received HTTP/0\\.9 when not allowed"),
        ]
        for reply, cause in cases:
            with self.subTest(reply=reply):
                self.hub.add(REPO, "m.gguf", HubFile(b"m", raw_hub_reply=reply))
                result = self.fetch("m.gguf")
                self.assertEqual((result.status, result.stdout), (1, b""))
                prefix = failure(REPO, "m.gguf", f"Unable to download model request error: {url}: Bad Status: ")[:-1]
                self.assertRegex(result.stderr, b"^" + re.escape(prefix) + cause.encode() + b"\n$")
                self.assertEqual(os.listdir(self.cache), [])

    def test_a_cdn_redirecting_to_itself_ends_after_four_followed_redirects(self):
        large = self.hub.add(REPO, "big.gguf", HubFile(content_of_size(1000), large=True, cdn_loop=True))
        url = f"https://{CDN_HOST}/blobs/{large.tag()}?repo=owner%2Fmodel-GGUF"
        self.assertFailed(self.fetch("big.gguf"), "big.gguf", "Unable to download model request error: "
                          f"{url}: Too Many Redirects: reached max redirects (5)")
        self.assertEqual(len(self.hub.requests_for(CDN_HOST)), 5)
        self.assertEqual(os.listdir(self.cache), [])


class HostileReplies(FaultTestCase):
    def test_a_redirect_from_https_to_plain_http_is_refused_on_both_connections(self):
        url = f"https://{HUB_HOST}/{REPO}/resolve/main/m.gguf"
        to_cdn = HubFile(b"content", large=True, cdn_scheme="http")
        handed_back = HubFile(b"content", large=True, cdn_scheme="http", cdn_status=300)
        cases = [  # the connection that gets the redirect, the file, the location
            ("probe", to_cdn, f"http://{CDN_HOST}/blobs/{to_cdn.tag()}?repo=owner%2Fmodel-GGUF"),
            ("probe, a status it hands back with where it leads", handed_back,
             f"http://{CDN_HOST}/blobs/{handed_back.tag()}?repo=owner%2Fmodel-GGUF"),
            ("download", HubFile(b"content", download_reply=(302, {"location": f"http://{CDN_HOST}/m"}, b"")),
             f"http://{CDN_HOST}/m"),
            ("download, upper-case scheme",
             HubFile(b"content", download_reply=(307, {"location": f"HTTP://{HUB_HOST}/m"}, b"")),
             f"HTTP://{HUB_HOST}/m"),
        ]
        for connection, hub_file, location in cases:
            with self.subTest(connection):
                self.hub.add(REPO, "m.gguf", hub_file)
                self.assertFailed(self.fetch("m.gguf"), "m.gguf", "Unable to download model request error: "
                                  f"{url}: Bad URL: Insecure redirection: {location}")
                self.assertEqual(self.hub.plain_requests, [])
                self.assertNoBlobNorLink(hub_file, "m.gguf")

    def test_after_a_surplus_the_next_run_checks_the_kept_bytes_without_a_download(self):
        large = self.hub.add(REPO, "big.gguf", HubFile(content_of_size(300_000), large=True, surplus="gzip"))
        self.assertFailed(self.fetch("big.gguf"), "big.gguf",
                          "Unable to download model Incomplete download of 'big.gguf': expected 300000 bytes, got more")
        self.assertEqual(read(self.part(large)), large.content)
        large.surplus = None
        self.assertBothLoaded(self.fetch("big.gguf"), "big.gguf")
        self.assertEqual(self.download_ranges(CDN_HOST, large.tag()), ["bytes=0-0", "bytes=0-", "bytes=0-0"])
        self.assertWhole(large, "big.gguf")


    def test_the_progress_line_never_shows_more_than_the_size(self):
        """A reply that runs on past a size of 1: the terminal's progress line shows at
        most "1 B/1 B" while the run stops at the size."""
        self.hub.add(REPO, "m.gguf", HubFile(b"x", surplus="length"))
        status, stdout, terminal = self.run_on_terminal(self.args("m.gguf"))
        self.assertEqual((status, stdout), (1, b""))
        self.assertTrue(terminal.endswith(failure(
            REPO, "m.gguf", "Unable to download model Incomplete download of 'm.gguf': expected 1 bytes, got more")
            .replace(b"\n", b"\r\n")), terminal)
        shown = PROGRESS_COUNTS.findall(terminal.decode())
        self.assertIn(("1 B", "1 B"), shown, terminal)
        for position, length in shown:
            self.assertLessEqual(bytes_of(position), bytes_of(length), terminal)


class HostileCache(FaultTestCase):
    # What the cache does with a link, a FIFO or a device where a file or folder belongs
    # is the unit tables' (src/model/cache_folder_test.cpp, src/base/posix_io_test.cpp):
    # here one planted thing per way the program meets it.
    def test_no_cache_file_is_written_through_a_link(self):
        """A link at the part file's name, to a file of someone else's: the download
        replaces the link, and the file it led to keeps its bytes."""
        small = self.hub.add(REPO, "m.gguf", HubFile(b"the content"))
        planted = self.part(small)
        outside = os.path.join(self.scratch, "outside")
        write(outside, b"precious bytes of another file")
        os.makedirs(os.path.dirname(planted))
        os.symlink(outside, planted)
        self.assertBothLoaded(self.fetch("m.gguf"), "m.gguf")
        self.assertWhole(small, "m.gguf")
        self.assertEqual(read(outside), b"precious bytes of another file")
        self.assertFalse(os.path.lexists(planted))

    def test_no_cache_file_is_written_through_a_hard_link(self):
        """Hard links at the part file's and the lock's names, to files beside the cache,
        and a Hub that answers with the whole content (200): the download goes to a part
        file of its own, the blob has one link, and both files keep their bytes; the
        lock, never written, keeps its inode."""
        small = self.hub.add(REPO, "m.gguf", HubFile(b"the content", ignore_range=True))
        planted = self.part(small)
        lock = os.path.join(os.path.dirname(planted), small.tag() + ".lock")
        outside, outside_lock = os.path.join(self.scratch, "outside"), os.path.join(self.scratch, "outside-lock")
        write(outside, b"precious")
        write(outside_lock, b"precious too")
        os.makedirs(os.path.dirname(planted))
        os.link(outside, planted)
        os.link(outside_lock, lock)
        self.assertBothLoaded(self.fetch("m.gguf"), "m.gguf")
        self.assertWhole(small, "m.gguf")
        self.assertEqual(os.stat(self.blob(small)).st_nlink, 1)
        self.assertEqual(self.download_ranges(HUB_HOST, "m.gguf")[-1], "bytes=0-")
        self.assertEqual(read(outside), b"precious")
        self.assertEqual(read(outside_lock), b"precious too")
        self.assertTrue(os.path.samefile(outside_lock, lock))

    def test_no_folder_below_the_cache_root_is_entered_through_a_link(self):
        """Another user of a shared cache root made the repository folder first and put
        a link in place of its blobs folder, to a folder of theirs: the run refuses with
        one line naming the link, and nothing outside the cache is touched."""
        self.hub.add(REPO, "m.gguf", HubFile(b"the content"))
        repository = folder(self.cache, REPO)
        theirs = os.path.join(self.scratch, "theirs")
        write(os.path.join(theirs, "theirs.gguf"), b"their bytes")
        link = os.path.join(repository, "blobs")
        os.makedirs(repository)
        os.symlink(theirs, link)
        before = tree_of(theirs)
        self.assertFailed(self.fetch("m.gguf"), "m.gguf",
                          f"Unable to download model I/O error {link}: a symbolic link, not a folder")
        self.assertEqual(tree_of(theirs), before)
        self.assertTrue(os.path.islink(link))
        self.assertNothingOutside(self.cache)

    def test_a_dangling_snapshot_link_is_replaced_by_the_right_one(self):
        small = self.hub.add(REPO, "m.gguf", HubFile(b"the content"))
        link = self.snapshot("m.gguf")
        os.makedirs(os.path.dirname(link))
        os.symlink("../../blobs/gone", link)
        write(os.path.join(folder(self.cache, REPO), "refs", "main"), COMMIT.encode())
        self.assertBothLoaded(self.fetch("m.gguf"), "m.gguf")
        self.assertEqual(os.readlink(link), "../../blobs/" + small.tag())
        self.assertWhole(small, "m.gguf")

    def test_a_token_or_ref_that_is_a_fifo_counts_as_absent(self):
        """Neither is waited on: with a FIFO for the token file, no request carries a
        token; with a FIFO at refs/main, the file is fetched again and refs/main put
        right."""
        self.hub.add(REPO, "m.gguf", HubFile(b"m"))
        token = self.token_path()
        os.makedirs(os.path.dirname(token))
        os.mkfifo(token)
        self.assertBothLoaded(self.fetch("m.gguf"), "m.gguf")
        self.assertEqual({r.headers.get("authorization") for r in self.hub.requests}, {None})
        os.remove(token)

        refs_main = os.path.join(folder(self.cache, REPO), "refs", "main")
        os.remove(refs_main)
        os.mkfifo(refs_main)
        count = self.hub.request_count()
        self.assertBothLoaded(self.fetch("m.gguf"), "m.gguf")
        self.assertGreater(self.hub.request_count(), count)
        self.assertEqual(read(refs_main), COMMIT.encode())


class Durability(syscall_trace.TracedTestCase, FaultTestCase):

    def test_blob_and_ref_reach_storage_before_they_are_named(self):
        large = self.hub.add(REPO, "big.gguf", HubFile(content_of_size(300_000), large=True))
        trace_path = os.path.join(self.scratch, "trace")
        calls = ("openat", "fsync", "fdatasync", "rename", "renameat", "renameat2", "linkat", "mkdir", "mkdirat",
                 "write")
        command = syscall_trace.strace_command(trace_path, calls)

        def traced_run():
            result = subprocess.run(
                [*command, BINARY, *self.args("big.gguf")],
                env=clean_environment(self.scratch, **self.environment(**syscall_trace.UNTRACEABLE_CHECKS_OFF)),
                cwd=self.scratch, stdin=subprocess.DEVNULL, capture_output=True, timeout=RUN_TIMEOUT)
            self.assertEqual((result.returncode, result.stdout), (0, success(REPO, "big.gguf") + success(*EMBEDDING)))
            return syscall_trace.read_trace(trace_path)

        trace = traced_run()
        events = trace.file_events()
        root = folder(self.cache, REPO)
        part, blob = self.part(large), self.blob(large)
        blobs, refs = os.path.join(root, "blobs"), os.path.join(root, "refs")
        main = os.path.join(refs, "main")

        def at(event):
            self.assertIn(event, events)
            return events.index(event)

        self.assertLess(at(("fdatasync", part)), at(("rename", part, blob)))
        self.assertLess(at(("rename", part, blob)), at(("fsync", blobs)))
        # refs/main, where there was none: a new file without a name in refs/, written,
        # flushed, linked straight at refs/main, and refs/ flushed; no rename.
        [new_ref] = [entry for entry in trace.opens
                     if entry.writable and entry.place.startswith(syscall_trace.FILE + refs + "/")]
        self.assertIn("O_TMPFILE", new_ref.flags)
        unnamed = new_ref.place[len(syscall_trace.FILE):]
        [link] = [e for e in events if e[0] == "link" and os.path.dirname(e[2]) == refs]
        self.assertEqual(link[2], main)
        self.assertEqual([e for e in events if e[0] == "rename" and os.path.dirname(e[2]) == refs], [])
        self.assertEqual(("write", unnamed), events[events.index(("open", (new_ref.resolved or new_ref.path).decode())) + 1])
        self.assertLess(at(("write", unnamed)), at(("fsync", unnamed)))
        self.assertLess(at(("fsync", unnamed)), at(link))
        self.assertLess(at(link), at(("fsync", refs)))
        self.assertEqual(os.listdir(refs), ["main"])
        self.assertEqual(read(main), COMMIT.encode())

        # Every folder made is flushed in the folder that holds it before the model it
        # was made for is reported stored.
        made = [event for event in events if event[0] == "mkdir"]
        self.assertEqual(sorted(path for _, path in made),
                         sorted(os.path.join(folder(self.cache, repo), *below) for repo in (REPO, EMBEDDING[0])
                                for below in ([], ["blobs"], ["snapshots"], ["snapshots", COMMIT], ["refs"])))
        for event in made:
            reported = events.index(("write", "stdout"), at(event))
            self.assertIn(("fsync", os.path.dirname(event[1])), events[at(event) + 1:reported], event)

        # A run that finds everything cached makes no folder and flushes nothing.
        again = traced_run()
        self.assertEqual([event for event in again.file_events() if event[0] in ("mkdir", "fsync", "fdatasync")], [])

    def test_a_folder_flush_that_the_file_system_cannot_do_counts_as_done(self):
        """A file system that cannot flush folders says EINVAL or EOPNOTSUPP, injected here
        into the fsync of every cache folder: the run completes, and the next one finds
        everything cached. Any other failure of a folder flush stays a failure."""
        small = self.hub.add(REPO, "m.gguf", HubFile(b"the content"))
        trace_path = os.path.join(self.scratch, "trace")
        repositories = [folder(self.cache, repo) for repo in (REPO, EMBEDDING[0])]
        every_folder = [self.cache] + [os.path.join(repository, *below) for repository in repositories
                                       for below in ([], ["blobs"], ["snapshots"], ["snapshots", COMMIT], ["refs"])]
        io_error = "I/O error Input/output error (os error 5)"
        cases = [  # the error, the folders whose flushes fail, the failure it gives (None: none)
            ("EINVAL", every_folder, None),
            ("EOPNOTSUPP", every_folder, None),
            ("EIO", [self.cache], io_error),  # after the repository folder is made in it
            ("EIO", [os.path.join(repositories[0], "blobs")], io_error),  # after the rename onto the blob
        ]
        for error, failing, failure_text in cases:
            with self.subTest(error=error, failing=failing):
                subprocess.run(["rm", "-rf", self.cache], check=True)
                os.mkdir(self.cache)
                inject = ["strace", "-f", "-qq", "-yy", "-o", trace_path, "-e", "trace=fsync",
                          "-e", f"inject=fsync:error={error}", *(f"-P{path}" for path in failing), "--"]
                result = subprocess.run(
                    [*inject, BINARY, *self.args("m.gguf")],
                    env=clean_environment(self.scratch, **self.environment(**syscall_trace.UNTRACEABLE_CHECKS_OFF)),
                    cwd=self.scratch, stdin=subprocess.DEVNULL, capture_output=True, timeout=RUN_TIMEOUT)
                with open(trace_path, encoding="ascii") as trace:
                    injected = [re.search(r"fsync\(\d+<(.*)>\)", line).group(1) for line in trace
                                if line.rstrip().endswith("(INJECTED)")]
                if failure_text:
                    self.assertEqual((result.returncode, result.stdout, result.stderr),
                                     (1, b"", failure(REPO, "m.gguf", "Unable to download model " + failure_text)))
                    self.assertEqual(injected, failing)
                    continue
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (0, success(REPO, "m.gguf") + success(*EMBEDDING), b""))
                self.assertEqual(set(injected), set(every_folder))
                self.assertWhole(small, "m.gguf")
                self.assertEqual(read(os.path.join(folder(self.cache, REPO), "refs", "main")), COMMIT.encode())
                count = self.hub.request_count()
                self.assertBothLoaded(self.fetch("m.gguf"), "m.gguf")
                self.assertEqual(self.hub.request_count(), count)


class ResourceLimits(FaultTestCase):
    def test_too_many_open_files_is_reported_as_such(self):
        """Under a low RLIMIT_NOFILE the first descriptor too many ends the run with the
        system's own reason, never as a connection to the proxy that failed."""
        if is_sanitized_build():
            raise unittest.SkipTest("the sanitizers check memory through a pipe of their own, and report a false "
                                    "finding when no descriptor is left for it")
        large = self.hub.add(REPO, "big.gguf", HubFile(content_of_size(100_000), large=True))
        # Which descriptor meets the limit first, a request's socket or a folder or file of
        # the cache, depends on the descriptors libcurl holds by then.
        urls = [f"https://{HUB_HOST}/{REPO}/resolve/main/big.gguf",
                f"https://{CDN_HOST}/blobs/{large.tag()}?repo=owner%2Fmodel-GGUF"]
        no_socket = re.escape(failure(REPO, "big.gguf", "Unable to download model request error: URL: Connection "
                                      "Failed: Too many open files (os error 24)")).replace(b"URL", b"(%s)" % b"|".join(
                                          re.escape(url.encode()) for url in urls))
        no_file = re.escape(failure(REPO, "big.gguf", "Unable to download model I/O error Too many open files "
                                    "(os error 24)"))
        for limit in (5, 8, 10, 11):
            with self.subTest(limit=limit):
                completed = subprocess.run(
                    [BINARY, *self.args("big.gguf")], env=clean_environment(self.scratch, **self.environment()),
                    cwd=self.scratch, stdin=subprocess.DEVNULL, capture_output=True, timeout=RUN_TIMEOUT,
                    preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (limit, limit)))
                self.assertEqual((completed.returncode, completed.stdout), (1, b""))
                self.assertRegex(completed.stderr, b"^(" + no_socket + b"|" + no_file + b")$")
                self.assertNoBlobNorLink(large, "big.gguf")


class Signals(syscall_trace.TracedTestCase, FaultTestCase):
    def test_a_signal_while_refs_main_is_put_in_place_leaves_no_temporary_file(self):
        # strace sends the signal as refs/main's new file is flushed, the eighth fsync of
        # the run (after those of the cache root, for the repository folder made in it;
        # of the repository folder, for blobs/; of blobs/, after the rename; of the
        # repository folder, for snapshots/; of snapshots/, for the commit's folder; of
        # that folder, after the link; and of the repository folder, for refs/); the run
        # ends by it right after the rename onto refs/main, before the success line.
        self.hub.add(REPO, "m.gguf", HubFile(b"m"))
        refs = os.path.join(folder(self.cache, REPO), "refs")
        for sent in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT):
            with self.subTest(signal=sent.name):
                subprocess.run(["rm", "-rf", folder(self.cache, REPO)], check=True)
                command = ["strace", "-f", "-qq", "-o", "/dev/null",
                           "-e", f"inject=fsync:signal={sent.name}:when=8", "--", BINARY, *self.args("m.gguf")]
                result = self.run_program(command[1:], executable=command[0], argv0=command[0],
                                          env_extra=self.environment(**syscall_trace.UNTRACEABLE_CHECKS_OFF))
                self.assertOutcome(result, -sent)
                self.assertEqual(os.listdir(refs), ["main"])
                self.assertEqual(read(os.path.join(refs, "main")), COMMIT.encode())


class Races(FaultTestCase):
    def test_two_processes_fetching_the_same_model_at_once(self):
        large = self.hub.add(REPO, "big.gguf", HubFile(content_of_size(1_000_000), large=True,
                                                        bytes_per_second=1_000_000))
        lock_path = os.path.join(folder(self.cache, REPO), "blobs", large.tag() + ".lock")
        programs = [self.start("big.gguf") for _ in range(2)]
        outputs = [p.communicate(timeout=RUN_TIMEOUT) for p in programs]
        outcomes = [(p.returncode, *output) for p, output in zip(programs, outputs)]
        waited = (0, success(REPO, "big.gguf") + success(*EMBEDDING), b"")
        lost = (1, b"", failure(REPO, "big.gguf", f"Unable to download model Lock acquisition failed: {lock_path}"))
        self.assertIn(waited, outcomes)
        for outcome in outcomes:
            self.assertIn(outcome, (waited, lost))
        self.assertWhole(large, "big.gguf")
        self.assertEqual(read(self.snapshot(EMBEDDING[1], repo=EMBEDDING[0])), self.embedding.content)


class DiskFaults(FaultTestCase):
    def test_a_full_disk_while_downloading(self):
        large = self.hub.add(REPO, "big.gguf", HubFile(content_of_size(200_000), large=True))
        left = os.path.join(self.scratch, "left")
        os.mkdir(left)
        result = self.run_with_mount('mount -t tmpfs -o size=64k tmpfs "$1"', self.args("big.gguf"), copy_to=left)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (1, b"", failure(
            REPO, "big.gguf", "Unable to download model I/O error No space left on device (os error 28)")))
        blobs = os.path.join(folder(left, REPO), "blobs")
        self.assertEqual(sorted(os.listdir(blobs)), [large.tag() + ".lock", large.tag() + ".part"])
        kept = read(os.path.join(blobs, large.tag() + ".part"))
        self.assertEqual(kept, large.content[:len(kept)])
        self.assertFalse(os.path.exists(os.path.join(folder(left, REPO), "snapshots")))
        self.assertFalse(os.path.exists(os.path.join(folder(left, REPO), "refs")))

    def test_a_read_only_cache_root(self):
        self.hub.add(REPO, "m.gguf", HubFile(b"content"))
        for existing in ([], ["blobs"], ["blobs", "snapshots", "refs"]):
            with self.subTest(existing=existing):
                subprocess.run(["rm", "-rf", folder(self.cache, REPO)], check=True)
                for name in existing:
                    os.makedirs(os.path.join(folder(self.cache, REPO), name))
                before = sorted(os.walk(self.cache))
                result = self.run_with_mount('mount --bind "$1" "$1" && mount -o remount,bind,ro "$1"',
                                             self.args("m.gguf"))
                self.assertEqual((result.returncode, result.stdout, result.stderr), (1, b"", failure(
                    REPO, "m.gguf", "Unable to download model I/O error Read-only file system (os error 30)")))
                self.assertEqual(sorted(os.walk(self.cache)), before)

    def test_a_file_size_limit_is_a_failure_like_any_other(self):
        # The limit's signal, SIGXFSZ, would end the run silently.
        large = self.hub.add(REPO, "big.gguf", HubFile(content_of_size(200_000), large=True))
        result = self.run_program(self.args("big.gguf"), env_extra=self.environment(),
                                  preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (65536, 65536)))
        self.assertFailed(result, "big.gguf", "Unable to download model I/O error File too large (os error 27)")
        self.assertEqual(self.assertPrefixKept(large), 65536)
        self.assertNoBlobNorLink(large, "big.gguf")

    def test_an_unreadable_token_file_counts_as_none(self):
        token = self.token_path()
        os.makedirs(token)  # a directory: it opens, but every read fails
        write(os.path.join(token, "inside"), b"hf_not_a_token\n")
        small = self.hub.add(REPO, "m.gguf", HubFile(b"m"))
        self.assertBothLoaded(self.fetch("m.gguf"), "m.gguf")
        self.assertEqual({r.headers.get("authorization") for r in self.hub.requests}, {None})
        self.assertEqual(read(self.snapshot("m.gguf")), small.content)


if __name__ == "__main__":
    unittest.main()
