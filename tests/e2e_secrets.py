"""Where the secrets go: the wallet jobs run under strace, and every byte that they hand
to the kernel for output is searched for the phrase, the key and what lies between them.

The phrase may reach only the wallet report on standard output; the key text only the
key file and, for --phrase, standard output. The raw key, the entropy, the seed and the
BIP-32 master key and chain code reach nothing; the drop request carries the address.

And what stays behind: the wallet jobs run under gdb, stopped as they end the process,
and a core file of that moment is searched for the same secrets, which must all have
been wiped (the argument vector included, which shows stars in place of the phrase);
the process is then not dumpable and its core file limit is 0."""

import hashlib
import hmac
import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import syscall_trace
from fake_drop import FakeDropService, reply
from support import BINARY, RUN_TIMEOUT, SOURCE_DIR, ProgramTestCase, clean_environment, is_sanitized_build
from wallet_support import CHECKSUM_MESSAGE, REPORT, TEST_JUNK, TEST_JUNK_KEY, activation_lines, topped_up

# The phrase as a user may give it, with white space of several kinds around its words.
SPACED_TEST_JUNK = "\u3000" + "\t".join(TEST_JUNK.split()[:6]) + "\u00a0 " + " ".join(TEST_JUNK.split()[6:]) + "\n"
WORD_LIST = os.path.join(SOURCE_DIR, os.pardir, "src", "wallet", "bip39-english.txt")


def word_values(words):
    with open(WORD_LIST, encoding="ascii") as word_list:
        index = {word: value for value, word in enumerate(word_list.read().split())}
    return [index[word] for word in words]


def secret_forms(phrase_as_given, key_text=None):
    """Name -> bytes of every form of the wallet's secrets that the trace is searched for
    (those of the key only when its key text is given)."""
    words = phrase_as_given.split()
    bits = "".join(format(value, "011b") for value in word_values(words))
    entropy = int(bits[:len(bits) * 32 // 33], 2).to_bytes(len(bits) * 32 // 33 // 8, "big")
    phrase = " ".join(words).encode()
    seed = hashlib.pbkdf2_hmac("sha512", phrase, b"mnemonic", 2048)
    master = hmac.new(b"Bitcoin seed", seed, hashlib.sha512).digest()
    forms = {"phrase": phrase, "phrase as given": phrase_as_given.encode()}
    if key_text is not None:
        key_hex = key_text.strip()[2:]
        forms.update({"key text": key_hex, "key in upper case": key_hex.upper(),
                      "raw key": bytes.fromhex(key_hex.decode())})
    for name, value in (("entropy", entropy), ("seed", seed), ("master key", master[:32]),
                        ("master chain code", master[32:])):
        forms["raw " + name] = value
        forms[name + " in hex"] = value.hex().encode()
    return forms


class SecretTraceTestCase(syscall_trace.TracedTestCase, ProgramTestCase):
    def run_traced(self, args, env_extra=None):
        trace_path = os.path.join(self.scratch, "strace.out")
        command = syscall_trace.strace_command(trace_path) + [BINARY] + args
        env = dict(syscall_trace.UNTRACEABLE_CHECKS_OFF, **(env_extra or {}))
        result = self.run_program(command[1:], env_extra=env, executable=command[0], argv0=command[0])
        trace = syscall_trace.read_trace(trace_path)
        os.remove(trace_path)
        self.assertEqual(trace.hidden, [], "calls whose bytes the trace does not show")
        # What the trace shows on the standard streams must be what arrived there.
        self.assertEqual(trace.written_to(syscall_trace.STDOUT), result.stdout)
        self.assertEqual(trace.written_to(syscall_trace.STDERR), result.stderr)
        return result, trace

    def assertSecretsOnlyIn(self, trace, forms, allowed):
        """Each form is found exactly at the places `allowed` gives for it (none if absent)."""
        for name, value in forms.items():
            with self.subTest(secret=name):
                self.assertEqual(trace.places_of(value), allowed.get(name, set()))

    def assertWrittenTo(self, trace, files, socket):
        """Written to exactly these files, and to a socket or not. (Pipes of the process
        itself, which a sanitizer may use, count for neither.)"""
        self.assertEqual((trace.files(), syscall_trace.SOCKET in trace.places()), (set(files), socket))

    def assertNoFileOpenedForWriting(self, trace, but=()):
        self.assertEqual([entry.path for entry in trace.opens if entry.writable], list(but))


class PhraseJob(SecretTraceTestCase):
    def test_only_the_key_text_leaves_and_only_on_standard_output(self):
        for phrase in (TEST_JUNK, SPACED_TEST_JUNK):
            with self.subTest(phrase=phrase):
                result, trace = self.run_traced(["--phrase", phrase])
                self.assertOutcome(result, 0, stdout=TEST_JUNK_KEY)
                self.assertWrittenTo(trace, [], socket=False)
                self.assertNoFileOpenedForWriting(trace)
                self.assertSecretsOnlyIn(trace, secret_forms(phrase, TEST_JUNK_KEY),
                                         {"key text": {syscall_trace.STDOUT}})

    def test_a_rejected_phrase_leaves_only_its_message(self):
        phrase = TEST_JUNK.replace("junk", "zoo")
        result, trace = self.run_traced(["--phrase", phrase])
        self.assertOutcome(result, 1, stderr=CHECKSUM_MESSAGE)
        self.assertWrittenTo(trace, [], socket=False)
        self.assertNoFileOpenedForWriting(trace)
        self.assertSecretsOnlyIn(trace, secret_forms(phrase), {})


class WalletCreation(SecretTraceTestCase):
    def test_phrase_only_in_the_report_and_key_only_in_the_key_file(self):
        cases = [  # label, drop service's answer, status, what follows the report, stderr
            ("topped up", topped_up, 0, activation_lines, b""),
            ("refused", lambda request: reply(400, '{"detail":"Code already used"}'), 1,
             lambda address: b"Adding tokens...\n", b"Code already used\n"),
        ]
        for label, answer, status, activation, stderr in cases:
            with self.subTest(drop_service=label):
                drop_service = FakeDropService(answer)
                self.addCleanup(drop_service.close)
                key_path = os.path.join(self.scratch, label + ".key")
                result, trace = self.run_traced(["--create-wallet", label + ".key", "--drop-code", "CODE"],
                                                env_extra={"HTTP_PROXY": drop_service.url})

                report = REPORT.match(result.stdout)
                self.assertIsNotNone(report, result.stdout)
                address, phrase, _ = report.groups()
                self.assertEqual((result.status, result.stdout[report.end():], result.stderr),
                                 (status, activation(address), stderr))
                with open(key_path, "rb") as key_file:
                    key_text = key_file.read()

                # The key file is written as a new file in its folder, the only file opened
                # for writing: created afresh without a name (not an existing file, not
                # through a link), given the key text alone, flushed and linked straight at
                # the key file's path, where nothing stood, before the report names it: no
                # other name, no rename.
                [new_file] = [entry for entry in trace.opens if entry.writable]
                self.assertEqual((new_file.path, new_file.flags), (b".", "O_WRONLY|O_CLOEXEC|O_TMPFILE, 0600"))
                key_file_place = new_file.place
                new_file_path = key_file_place[len(syscall_trace.FILE):]
                self.assertEqual(os.path.dirname(new_file_path), os.path.realpath(self.scratch))
                self.assertSecretsOnlyIn(trace, secret_forms(phrase.decode(), key_text), {
                    "phrase": {syscall_trace.STDOUT},
                    "phrase as given": {syscall_trace.STDOUT},
                    "key text": {key_file_place},
                })
                self.assertEqual(trace.written_to(key_file_place), key_text)
                self.assertWrittenTo(trace, [new_file_path], socket=True)
                self.assertEqual(result.stdout.count(phrase), 1)
                [link] = trace.links
                self.assertEqual((link.new, link.result), ((label + ".key").encode(), "0"))
                self.assertEqual(trace.renames, [])
                [file_flushed] = [sync.index for sync in trace.syncs if sync.place == key_file_place]
                first_report = min(output.index for output in trace.outputs if output.place == syscall_trace.STDOUT)
                self.assertLess(max(output.index for output in trace.outputs if output.place == key_file_place),
                                file_flushed)
                self.assertLess(file_flushed, link.index)
                self.assertLess(link.index, first_report)

                # The drop request: one head, no body, the code and the address in its path.
                sent = trace.written_to(syscall_trace.SOCKET)
                self.assertRegex(sent, rb"\AGET \S*/CODE/" + re.escape(address) + rb" HTTP/1\.1\r\n(?:[^\r\n]+\r\n)*\r\n\Z")
                self.assertEqual(len(drop_service.requests), 1)


# Runs the program to the system call that ends it, records what the process list and
# the kernel show of it then, writes a core file of that moment and kills it. The core
# file holds the pages marked to be left out of dumps too: those of secrets.
GDB_SCRIPT = """set pagination off
set confirm off
set dump-excluded-mappings on
catch syscall exit_group
run
python
import json
pid = gdb.selected_inferior().pid
with open("/proc/%d/cmdline" % pid, "rb") as cmdline, open("/proc/%d/limits" % pid) as limits:
    facts = {{"cmdline": cmdline.read().hex(), "limits": limits.read(),
              "dumpable": int(gdb.parse_and_eval("(int)prctl(3, 0, 0, 0, 0)"))}}
with open({facts_path!r}, "w") as facts_file:
    json.dump(facts, facts_file)
end
gcore {core_path}
kill
"""


def run_to_exit(scratch, args, env):
    """Runs the program under gdb in `scratch` until it ends; returns gdb's completed
    process (the program's output is in its standard output), the facts that the
    script recorded, and the core file's bytes. Both files are removed."""
    facts_path, core_path = os.path.join(scratch, "facts.json"), os.path.join(scratch, "core")
    script_path = os.path.join(scratch, "to-exit.gdb")
    with open(script_path, "w") as script:
        script.write(GDB_SCRIPT.format(facts_path=facts_path, core_path=core_path))
    completed = subprocess.run(["gdb", "-nx", "-batch", "-x", script_path, "--args", BINARY] + args,
                               env=env, cwd=scratch, stdin=subprocess.DEVNULL, capture_output=True,
                               timeout=RUN_TIMEOUT)
    try:
        with open(facts_path) as facts_file, open(core_path, "rb") as core:
            return completed, json.load(facts_file), core.read()
    except FileNotFoundError:
        raise AssertionError("gdb wrote no core file: " + completed.stderr.decode(errors="replace")) from None
    finally:
        for path in (script_path, facts_path, core_path):
            if os.path.exists(path):
                os.remove(path)


def gdb_unavailable_reason():
    """Why gdb cannot write a core file of the program at its end here, or None."""
    if shutil.which("gdb") is None:
        return "gdb is not installed"
    if os.geteuid() != 0:
        return "reading the memory of a process that is not dumpable needs root"
    if is_sanitized_build():
        return "a core file of a sanitized build holds its terabytes of shadow memory"
    with tempfile.TemporaryDirectory(prefix="rr-gdb-probe-") as scratch:
        try:
            run_to_exit(scratch, [], clean_environment(scratch))
        except (AssertionError, subprocess.TimeoutExpired) as refused:
            return "gdb cannot stop and read the program here: " + str(refused)[-300:]
    return None


class CoreAtExit(ProgramTestCase):
    """Nothing of the secrets stays in the process's memory or registers at its end."""

    @classmethod
    def setUpClass(cls):
        reason = gdb_unavailable_reason()
        if reason:
            raise unittest.SkipTest(reason)

    def assertEndedClean(self, facts, core, forms, argv):
        self.assertEqual(facts["dumpable"], 0)
        self.assertRegex(facts["limits"], r"\nMax core file size +0 +0 ")
        self.assertEqual(bytes.fromhex(facts["cmdline"]), b"\0".join(argv) + b"\0")
        for name, value in forms.items():
            with self.subTest(secret=name):
                self.assertNotIn(value, core)

    def test_phrase_job(self):
        for phrase in (TEST_JUNK, SPACED_TEST_JUNK):
            with self.subTest(phrase=phrase):
                completed, facts, core = run_to_exit(self.scratch, ["--phrase", phrase],
                                                     clean_environment(self.scratch))
                self.assertIn(TEST_JUNK_KEY, completed.stdout)
                self.assertEndedClean(facts, core, secret_forms(phrase, TEST_JUNK_KEY),
                                      [BINARY.encode(), b"--phrase", b"*" * len(phrase.encode())])

    def test_wallet_creation(self):
        drop_service = FakeDropService(topped_up)
        self.addCleanup(drop_service.close)
        args = ["--create-wallet", "node.key", "--drop-code", "CODE"]
        completed, facts, core = run_to_exit(self.scratch, args,
                                             clean_environment(self.scratch, HTTP_PROXY=drop_service.url))
        report = REPORT.search(completed.stdout)
        self.assertIsNotNone(report, completed.stdout)
        with open(os.path.join(self.scratch, "node.key"), "rb") as key_file:
            key_text = key_file.read()
        self.assertEqual(len(drop_service.requests), 1)
        self.assertEndedClean(facts, core, secret_forms(report.group(2).decode(), key_text),
                              [BINARY.encode()] + [arg.encode() for arg in args[:-1]] + [b"****"])


def hex_escaped(data):
    return "".join("\\x%02x" % byte for byte in data)


class TraceReading(unittest.TestCase):
    """The reading of strace's output that the tests above rely on, on lines of its forms."""

    def test_outputs_are_read_with_their_places_and_bytes(self):
        path = hex_escaped(b"/tmp/a b>c")
        lines = [
            f'7  write(1<{hex_escaped(b"pipe:[5]")}>, "{hex_escaped(b"out")}", 3) = 3',
            f'7  write(2<{path}>, "{hex_escaped(b"half")}", 4) = 2',
            f'7  writev(9<{path}>, [{{iov_base="{hex_escaped(b"ab")}", iov_len=2}}, '
            f'{{iov_base="{hex_escaped(b"cd")}", iov_len=2}}], 2) = 4',
            f'8  sendto(5<TCP:[127.0.0.1:1->127.0.0.1:2]>, "{hex_escaped(b"GET")}" <unfinished ...>',
            f'7  pwrite64(4<anon_inode:[eventfd]>, "{hex_escaped(b"x")}", 1, 0) = -1 ENOSPC (No space left on device)',
            '8  <... sendto resumed>, 3, MSG_NOSIGNAL, NULL, 0) = 3',
            '8  +++ exited with 0 +++',
        ]
        trace = syscall_trace.parse(lines)
        self.assertEqual([(output.call, output.place, output.attempted, output.written) for output in trace.outputs], [
            ("write", syscall_trace.STDOUT, b"out", b"out"),
            ("write", syscall_trace.STDERR, b"half", b"ha"),
            ("writev", "file:/tmp/a b>c", b"abcd", b"abcd"),
            ("pwrite64", "other:anon_inode:[eventfd]", b"x", b""),
            ("sendto", syscall_trace.SOCKET, b"GET", b"GET"),
        ])
        self.assertEqual(trace.files(), {"/tmp/a b>c"})
        self.assertEqual(trace.places_of(b"tx"), set())
        self.assertEqual(trace.places_of(b"outh"), set())
        self.assertEqual(trace.places_of(b"bc"), {"file:/tmp/a b>c"})

    def test_renames_and_flushes_are_read_in_call_order(self):
        lines = [
            f'7  openat(3<\\x2f\\x64>, "{hex_escaped(b".t")}", O_WRONLY|O_CREAT|O_EXCL, 0600) = 4<\\x2f\\x64\\x2f\\x2e\\x74>',
            f'7  fsync(4<{hex_escaped(b"/d/.t")}>) = 0',
            f'7  renameat(3<{hex_escaped(b"/d")}>, "{hex_escaped(b".t")}", 3<{hex_escaped(b"/d")}>, "{hex_escaped(b"k")}") = 0',
            f'7  fsync(3<{hex_escaped(b"/d")}>) = -1 EIO (Input/output error)',
        ]
        trace = syscall_trace.parse(lines)
        self.assertEqual([(entry.index, entry.path, entry.flags) for entry in trace.opens],
                         [(0, b".t", "O_WRONLY|O_CREAT|O_EXCL, 0600")])
        self.assertEqual([(sync.index, sync.place, sync.result) for sync in trace.syncs],
                         [(1, "file:/d/.t", "0"), (3, "file:/d", "-1 EIO (Input/output error)")])
        self.assertEqual([(rename.index, rename.old, rename.new, rename.result) for rename in trace.renames],
                         [(2, b".t", b"k", "0")])

    def test_file_events_are_the_successful_file_calls_in_order(self):
        lines = [
            f'7  openat(AT_FDCWD<\\x2f>, "{hex_escaped(b"/d/.t")}", O_RDONLY) = 4<{hex_escaped(b"/d/.t")}>',
            f'7  openat(AT_FDCWD<\\x2f>, "{hex_escaped(b"/d/.t")}", O_WRONLY|O_CREAT|O_EXCL, 0600) = 4<{hex_escaped(b"/d/.t")}>',
            f'7  write(4<{hex_escaped(b"/d/.t")}>, "{hex_escaped(b"key")}", 3) = 3',
            f'7  write(1<{hex_escaped(b"pipe:[5]")}>, "{hex_escaped(b"out")}", 3) = 3',
            f'7  write(4<{hex_escaped(b"/d/.t")}>, "{hex_escaped(b"more")}", 4) = -1 ENOSPC (No space left on device)',
            f'7  fdatasync(4<{hex_escaped(b"/d/.t")}>) = 0',
            f'7  rename("{hex_escaped(b"/d/.t")}", "{hex_escaped(b"/d/k")}") = 0',
            f'7  rename("{hex_escaped(b"/d/x")}", "{hex_escaped(b"/d/y")}") = -1 ENOENT (No such file or directory)',
            f'7  fsync(3<{hex_escaped(b"/d")}>) = 0',
        ]
        self.assertEqual(syscall_trace.parse(lines).file_events(), [
            ("open", "/d/.t"), ("write", "/d/.t"), ("write", syscall_trace.STDOUT), ("fdatasync", "/d/.t"),
            ("rename", "/d/.t", "/d/k"), ("fsync", "/d"),
        ])

    def test_file_events_resolve_relative_paths_against_their_folder_descriptors(self):
        lines = [
            f'7  openat(5<{hex_escaped(b"/d/refs")}>, "{hex_escaped(b".t")}", O_WRONLY|O_CREAT|O_EXCL, 0666) = 4<{hex_escaped(b"/d/refs/.t")}>',
            f'7  openat(AT_FDCWD<{hex_escaped(b"/w")}>, "{hex_escaped(b"k")}", O_WRONLY|O_CREAT, 0600) = 6<{hex_escaped(b"/w/k")}>',
            f'7  openat(5<{hex_escaped(b"/d/refs")}>, "{hex_escaped(b"/abs")}", O_WRONLY|O_CREAT, 0600) = 8<{hex_escaped(b"/abs")}>',
            f'7  renameat(5<{hex_escaped(b"/d/refs")}>, "{hex_escaped(b".t")}", 9<{hex_escaped(b"/e")}>, "{hex_escaped(b"main")}") = 0',
            f'7  renameat2(5<{hex_escaped(b"/d")}>, "{hex_escaped(b"x")}", 5<{hex_escaped(b"/d")}>, "{hex_escaped(b"y")}", RENAME_NOREPLACE) = 0',
            f'7  rename("{hex_escaped(b"a")}", "{hex_escaped(b"b")}") = 0',
        ]
        trace = syscall_trace.parse(lines)
        self.assertEqual([entry.path for entry in trace.opens], [b".t", b"k", b"/abs"])
        self.assertEqual(trace.file_events(), [
            ("open", "/d/refs/.t"), ("open", "/w/k"), ("open", "/abs"),
            ("rename", "/d/refs/.t", "/e/main"), ("rename", "/d/x", "/d/y"), ("rename", "a", "b"),
        ])

    def test_opens_are_read_with_their_intent_to_write(self):
        lines = [
            f'7  openat(AT_FDCWD<\\x2f>, "{hex_escaped(b"k")}", O_WRONLY|O_CREAT|O_CLOEXEC, 0600) = 3<\\x2f\\x6b>',
            f'7  openat(AT_FDCWD<\\x2f>, "{hex_escaped(b"O_RDWR")}", O_RDONLY|O_CLOEXEC) = 3<\\x2f>',
            f'7  creat("{hex_escaped(b"c")}", 0600) = -1 EACCES (Permission denied)',
        ]
        trace = syscall_trace.parse(lines)
        self.assertEqual([(entry.path, entry.writable) for entry in trace.opens],
                         [(b"k", True), (b"O_RDWR", False), (b"c", True)])

    def test_what_would_leave_bytes_unseen_is_refused_or_noted(self):
        with self.assertRaisesRegex(ValueError, "cut a buffer short"):
            syscall_trace.parse([f'7  write(1<pipe:[5]>, "{hex_escaped(b"ab")}"..., 3000000) = 3000000'])
        with self.assertRaisesRegex(ValueError, "unexpected strace line"):
            syscall_trace.parse(['strace: Process 7 attached'])
        self.assertEqual(syscall_trace.parse(['7  sendfile(1<pipe:[5]>, 3</x>, NULL, 9) = 9']).hidden, ["sendfile"])


class ProcessList(ProgramTestCase):
    """What another local user reads in /proc/<pid>/cmdline while a run waits for the
    drop service: the drop code shows as stars, as the phrase does, so that nobody can
    redeem it first."""

    def test_the_drop_code_is_hidden_during_the_activation(self):
        code = "CODE-7f3a"
        stars = "*" * len(code)
        wallet = "0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266"
        cases = [  # arguments, as /proc shows them during the request
            (["--drop-code", code, "--drop-wallet", wallet], ["--drop-code", stars, "--drop-wallet", wallet]),
            (["--drop-wallet", wallet, "--drop-code=" + code], ["--drop-wallet", wallet, "--drop-code=" + stars]),
            (["--create-wallet", "node.key", "--drop-code", code],
             ["--create-wallet", "node.key", "--drop-code", stars]),
        ]
        for args, shown in cases:
            with self.subTest(args=args):
                seen = []
                program = None

                def answer(request):
                    with open("/proc/%d/cmdline" % program.pid, "rb") as cmdline:
                        seen.append(cmdline.read())
                    return topped_up(request)

                drop_service = FakeDropService(answer)
                self.addCleanup(drop_service.close)
                program = subprocess.Popen([BINARY] + args, cwd=self.scratch, stdin=subprocess.DEVNULL,
                                           stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                           env=clean_environment(self.scratch, HTTP_PROXY=drop_service.url))
                stdout, stderr = program.communicate(timeout=RUN_TIMEOUT)
                self.assertEqual((program.returncode, stderr), (0, b""), stdout)
                self.assertEqual(seen, [b"\0".join(arg.encode() for arg in [BINARY] + shown) + b"\0"])
                self.assertEqual([request.path.split("/")[-2] for request in drop_service.requests], [code])
