"""Wallet creation when the key file cannot be written: a full file system, a read-only
one, and an OpenSSL whose configuration leaves it without SHA-256. Each time the
failure is the one line on standard error with status 1, nothing is printed, no code
is activated, and no key file is left that looks whole. What may stand at the key
file's path beforehand: one link replaced and one FIFO refused, as a run meets them.
And signals, flush failures and a file-size limit while the key file is put in place:
a signal waits until the report (or the failure line) is out and then ends the run; a
folder flush that fails after the rename comes after the whole report; no new file is
ever left beside the key file.

The small file systems are tmpfs mounts that live in a mount namespace of the run
alone; where that is not allowed, those tests are skipped."""

import os
import resource
import signal
import stat
import subprocess
import tempfile
import unittest

import syscall_trace
from support import clean_environment, refusal
from wallet_support import KEY_TEXT, REPORT, TEST_JUNK, TEST_JUNK_KEY, WalletCreationTestCase, activation_lines

# Mounts a 4 KiB tmpfs on $1, copies the template directory $2 into it, then makes it
# full (all of its one page taken by a filler file) or read-only as $3 says, runs the
# rest of the arguments, and copies what the file system then holds into $4.
SMALL_FS_RUN = r'''
set -eu
mount_point=$1 template=$2 state=$3 copy_back=$4
shift 4
mount -t tmpfs -o size=4k,mode=0755 rr-small-fs "$mount_point"
cp -a "$template/." "$mount_point/"
case $state in
  full) cat /dev/zero > "$mount_point/filler" 2>/dev/null || [ "$(stat -c %s "$mount_point/filler")" -gt 0 ] ;;
  read-only) mount -o remount,ro "$mount_point" ;;
esac
status=0
"$@" || status=$?
cp -a "$mount_point/." "$copy_back/"
exit $status
'''


def mount_refusal():
    """Why a tmpfs cannot be mounted in a mount namespace of its own here, or None."""
    with tempfile.TemporaryDirectory(prefix="rr-mount-probe-") as mount_point:
        return refusal(["unshare", "--mount", "--propagation", "private",
                        "mount", "-t", "tmpfs", "-o", "size=4k", "rr-probe", mount_point],
                       "mounting a small file system")


class KeyFileFaults(WalletCreationTestCase):
    def assertFailedAlone(self, result, stderr):
        self.assertOutcome(result, 1, stderr=stderr)
        self.assertEqual(self.drop_service.requests, [])


class SmallFileSystem(KeyFileFaults):
    @classmethod
    def setUpClass(cls):
        reason = mount_refusal()
        if reason:
            raise unittest.SkipTest(reason)

    def run_on_small_fs(self, state, old_files=None):
        """Creates a wallet with its key file at small/node.key on a small file system in
        the state given, holding `old_files` first; returns the result and the files that
        were left there."""
        base = tempfile.mkdtemp(dir=self.scratch)
        template, after, mount_point = (os.path.join(base, name) for name in ("template", "after", "small"))
        for directory in (template, after, mount_point):
            os.mkdir(directory)
        for name, contents in (old_files or {}).items():
            with open(os.path.join(template, name), "wb") as old:
                old.write(contents)
            os.chmod(os.path.join(template, name), 0o600)
        prefix = ["unshare", "--mount", "--propagation", "private", "sh", "-c", SMALL_FS_RUN, "sh",
                  mount_point, template, state, after]
        result = self.create("small/node.key", command_prefix=prefix, cwd=base)
        left = {}
        for name in os.listdir(after):
            with open(os.path.join(after, name), "rb") as left_file:
                left[name] = left_file.read()
        return result, left

    def test_full_file_system(self):
        result, left = self.run_on_small_fs("full")
        self.assertFailedAlone(result, b"Couldn't write to small/node.key: No space left on device (os error 28)\n")
        # The key is written to a new file that becomes the key file only when whole:
        # the new file is removed after the write that failed, and no key file appears.
        self.assertEqual(sorted(left), ["filler"])

    def test_read_only_file_system(self):
        cases = [
            ("no key file yet", {}),
            ("an old key file", {"node.key": TEST_JUNK_KEY}),
        ]
        for label, old_files in cases:
            with self.subTest(label):
                result, left = self.run_on_small_fs("read-only", old_files)
                self.assertFailedAlone(result, b"Couldn't create small/node.key: Read-only file system (os error 30)\n")
                self.assertEqual(left, old_files)


def snapshot(directory):
    """Name -> (type and mode, owner, contents of a regular file or target of a link) of
    everything in `directory`, looked at without opening anything but regular files."""
    entries = {}
    for name in os.listdir(directory):
        path = os.path.join(directory, name)
        status = os.lstat(path)
        body = None
        if stat.S_ISREG(status.st_mode):
            with open(path, "rb") as regular:
                body = regular.read()
        elif stat.S_ISLNK(status.st_mode):
            body = os.readlink(path)
        entries[name] = (status.st_mode, status.st_uid, body)
    return entries


class WhatStandsAtThePath(KeyFileFaults):
    """What may stand at the key file's path, and what is refused there, is the table of
    src/wallet/key_file_test.cpp (and how a file is put in place, that of
    src/base/replace_file_test.cpp); here one of each as a run meets it. A link to a
    file is replaced by a new key file of the run's own, the report and the activation
    follow, and the file it led to stays as it was; a FIFO (which would block an open)
    is refused without being opened or changed, with the one failure line and nothing
    printed or activated. No other file is left behind either way."""

    def test_replaced_or_refused(self):
        def link_to_file(path):
            target = os.path.join(os.path.dirname(path), "target")
            with open(target, "wb") as made:
                made.write(b"theirs")
            os.chmod(target, 0o644)
            os.symlink("target", path)

        cases = [  # label, what to make at the path, system error text of the refusal (None: replaced)
            ("link to a file", link_to_file, None),
            ("FIFO", lambda path: os.mkfifo(path, 0o644), b"File exists (os error 17)"),
        ]
        for index, (label, make, error_text) in enumerate(cases):
            with self.subTest(label):
                folder = os.path.join(self.scratch, "case-%d" % index)
                os.mkdir(folder)
                key_path = os.path.join(folder, "node.key")
                make(key_path)
                before = snapshot(folder)
                self.drop_service.requests.clear()  # one service for every case
                result = self.create(os.path.relpath(key_path, self.scratch), timeout=20)
                after = snapshot(folder)
                if error_text is not None:
                    self.assertFailedAlone(result, b"Couldn't create " + os.path.relpath(key_path, self.scratch).encode()
                                           + b": " + error_text + b"\n")
                    self.assertEqual(after, before)
                    continue
                report = REPORT.match(result.stdout)
                self.assertIsNotNone(report, result.stdout)
                self.assertEqual((result.status, result.stdout[report.end():], result.stderr),
                                 (0, activation_lines(report.group(1)), b""))
                mode, owner, contents = after.pop("node.key")
                before.pop("node.key")
                self.assertEqual((mode, owner), (stat.S_IFREG | 0o600, os.geteuid()))
                self.assertRegex(contents, KEY_TEXT)
                self.assertEqual(after, before)


# An OpenSSL configuration that loads the base provider alone: with a provider named,
# the default one is not loaded, so no digest, MAC, KDF or random generator is left.
NO_ALGORITHMS_CONF = """openssl_conf = openssl_init
[openssl_init]
providers = provider_sect
[provider_sect]
base = base_sect
[base_sect]
activate = 1
"""


class CryptographyUnavailable(KeyFileFaults):
    """A primitive that fails is an internal failure (status 101), never a verdict on
    the user's phrase nor a phrase with a made-up checksum."""

    def test_internal_failure_not_a_verdict(self):
        conf = os.path.join(self.scratch, "no-algorithms.cnf")
        with open(conf, "w") as conf_file:
            conf_file.write(NO_ALGORITHMS_CONF)
        env = {"OPENSSL_CONF": conf, "HTTP_PROXY": self.drop_service.url}
        # The configuration does take SHA-256 away from this machine's OpenSSL.
        digest = subprocess.run(["openssl", "dgst", "-sha256", conf], env=clean_environment(self.scratch, **env),
                                capture_output=True, timeout=60)
        self.assertNotEqual(digest.returncode, 0, digest.stdout)
        self.assertIn(b"SHA256", digest.stderr)

        cases = [  # label, arguments, what the internal failure names
            ("valid phrase", ["--phrase", TEST_JUNK], b"SHA-256 failed"),
            ("phrase with a wrong checksum", ["--phrase", TEST_JUNK.replace("junk", "zoo")], b"SHA-256 failed"),
            ("wallet creation", ["--create-wallet", "node.key", "--drop-code", "CODE"], b"random source"),
        ]
        for label, args, named in cases:
            with self.subTest(label):
                result = self.run_program(args, env_extra=env)
                self.assertEqual((result.status, result.stdout), (101, b""))
                self.assertRegex(result.stderr, rb"\Ainternal failure: [^\n]*" + named + rb"[^\n]*\n\Z")
                self.assertEqual(os.listdir(self.scratch), ["no-algorithms.cnf"])
                self.assertEqual(self.drop_service.requests, [])


def strace_injecting(*injections):
    """A command prefix that runs the program under strace, which makes each system
    call named in `injections` (strace's inject= specifications) fail or get a signal."""
    prefix = ["env"] + [f"{name}={value}" for name, value in syscall_trace.UNTRACEABLE_CHECKS_OFF.items()]
    prefix += ["strace", "-f", "-qq", "-o", "/dev/null"]
    for injection in injections:
        prefix += ["-e", "inject=" + injection]
    return prefix + ["--"]


class InterruptedAndFailing(syscall_trace.TracedTestCase, KeyFileFaults):
    """Signals and failures that strace delivers at the system calls that put the key
    file in place: the new file is written (write), flushed (the first fsync), linked at
    a name (linkat) and renamed onto the path, and the folder is flushed (the second
    fsync). A signal waits until the report (or the failure line) is out and then ends
    the run as it says; a key in place always comes with its report, no code is
    activated, and no new file is left beside the key file."""

    def run_injected(self, *injections):
        with open(os.path.join(self.scratch, "node.key"), "wb") as old:
            old.write(TEST_JUNK_KEY)
        result = self.create("node.key", command_prefix=strace_injecting(*injections))
        self.assertEqual(self.drop_service.requests, [])
        self.assertEqual(os.listdir(self.scratch), ["node.key"])  # nothing left beside it
        with open(os.path.join(self.scratch, "node.key"), "rb") as key_file:
            return result, key_file.read()

    def assertReportedKey(self, result, key_text):
        report = REPORT.fullmatch(result.stdout)
        self.assertIsNotNone(report, result.stdout)
        self.assertIsNotNone(KEY_TEXT.fullmatch(key_text), key_text)
        self.assertNotEqual(key_text, TEST_JUNK_KEY)
        return report

    def test_a_signal_while_the_key_file_is_put_in_place(self):
        cases = [  # injection, signal
            ("write:signal=SIGTERM:when=1", signal.SIGTERM),
            ("fsync:signal=SIGINT:when=1", signal.SIGINT),
            ("linkat:signal=SIGHUP:when=1", signal.SIGHUP),
            ("renameat:signal=SIGQUIT:when=1", signal.SIGQUIT),
            ("fsync:signal=SIGTERM:when=2", signal.SIGTERM),
        ]
        for injection, sent in cases:
            with self.subTest(injection):
                result, key_text = self.run_injected(injection)
                self.assertEqual((result.status, result.stderr), (-sent, b""))
                self.assertReportedKey(result, key_text)

    def test_a_signal_with_a_failing_write_comes_after_the_failure_line(self):
        result, key_text = self.run_injected("write:error=ENOSPC:signal=SIGTERM:when=1")
        self.assertOutcome(result, -signal.SIGTERM,
                           stderr=b"Couldn't write to node.key: No space left on device (os error 28)\n")
        self.assertEqual(key_text, TEST_JUNK_KEY)

    def test_killed_while_writing_leaves_no_new_file(self):
        # The new file has no name until it is whole: SIGKILL, which nothing can hold
        # back, leaves the old key file alone and nothing beside it.
        for injection in ("write:signal=SIGKILL:when=1", "fsync:signal=SIGKILL:when=1"):
            with self.subTest(injection):
                result, key_text = self.run_injected(injection)
                self.assertOutcome(result, -signal.SIGKILL)
                self.assertEqual(key_text, TEST_JUNK_KEY)

    def test_killed_with_nothing_at_the_path_leaves_no_key_file_or_the_whole_one(self):
        # Where nothing stood at the path, the new file is linked straight onto it: a kill
        # at any call that puts it in place leaves nothing, or the whole key at the path,
        # and never a copy of it beside the path. No rename is made then, so a kill at
        # one never comes.
        cases = [  # injection, status, what the folder holds after it
            ("write:signal=SIGKILL:when=1", -signal.SIGKILL, []),
            ("fsync:signal=SIGKILL:when=1", -signal.SIGKILL, []),
            ("linkat:signal=SIGKILL:when=1", -signal.SIGKILL, []),
            ("rename,renameat,renameat2:signal=SIGKILL:when=1", 0, ["node.key"]),
            ("fsync:signal=SIGKILL:when=2", -signal.SIGKILL, ["node.key"]),
        ]
        for injection, status, left in cases:
            with self.subTest(injection):
                for name in os.listdir(self.scratch):
                    os.remove(os.path.join(self.scratch, name))
                self.drop_service.requests.clear()
                result = self.create("node.key", command_prefix=strace_injecting(injection))
                self.assertEqual((result.status, sorted(os.listdir(self.scratch))), (status, left))
                if left:
                    with open(os.path.join(self.scratch, "node.key"), "rb") as key_file:
                        self.assertIsNotNone(KEY_TEXT.fullmatch(key_file.read()))
                if status == 0:
                    report = REPORT.match(result.stdout)
                    self.assertIsNotNone(report, result.stdout)
                    self.assertEqual(result.stdout[report.end():], activation_lines(report.group(1)))
                else:
                    self.assertEqual((result.stdout, self.drop_service.requests), (b"", []))

    def test_killed_between_naming_and_renaming_over_an_old_key_leaves_the_named_copy(self):
        # Over an old key file, no system call links the new one in its place: it is
        # linked at a name of its own and renamed. A kill between the two leaves the old
        # key file as it was and, beside it, the whole new key, never reported, under
        # the name README gives.
        with open(os.path.join(self.scratch, "node.key"), "wb") as old:
            old.write(TEST_JUNK_KEY)
        result = self.create("node.key", command_prefix=strace_injecting("renameat:signal=SIGKILL:when=1"))
        self.assertOutcome(result, -signal.SIGKILL)
        self.assertEqual(self.drop_service.requests, [])
        [copy] = [name for name in os.listdir(self.scratch) if name != "node.key"]
        self.assertRegex(copy, r"\A\.key-[0-9a-f]{16}\Z")
        self.assertEqual(stat.S_IMODE(os.lstat(os.path.join(self.scratch, copy)).st_mode), 0o600)
        with open(os.path.join(self.scratch, copy), "rb") as copy_file:
            self.assertIsNotNone(KEY_TEXT.fullmatch(copy_file.read()))
        with open(os.path.join(self.scratch, "node.key"), "rb") as key_file:
            self.assertEqual(key_file.read(), TEST_JUNK_KEY)

    def test_a_failed_folder_flush_after_the_rename_follows_the_report(self):
        # The new key is at the path and the old one gone: the phrase is shown, then
        # the failure, and no code is activated.
        for error, text in (("EIO", b"Input/output error (os error 5)"),
                            ("ENOSPC", b"No space left on device (os error 28)")):
            with self.subTest(error):
                result, key_text = self.run_injected(f"fsync:error={error}:when=2")
                self.assertReportedKey(result, key_text)
                self.assertEqual((result.status, result.stderr), (1, b"Couldn't flush the folder of node.key: " + text
                                                                  + b"; the key may not survive a power cut\n"))

    def test_a_failed_flush_of_the_new_file_leaves_the_old_key(self):
        result, key_text = self.run_injected("fsync:error=EIO:when=1")
        self.assertFailedAlone(result, b"Couldn't write to node.key: Input/output error (os error 5)\n")
        self.assertEqual(key_text, TEST_JUNK_KEY)


class FileSizeLimit(KeyFileFaults):
    def test_a_write_past_the_limit_is_a_failure_like_any_other(self):
        # The limit's signal, SIGXFSZ, would end the run silently and leave the new file.
        with open(os.path.join(self.scratch, "node.key"), "wb") as old:
            old.write(TEST_JUNK_KEY)
        result = self.create("node.key", preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (16, 16)))
        self.assertFailedAlone(result, b"Couldn't write to node.key: File too large (os error 27)\n")
        self.assertEqual(os.listdir(self.scratch), ["node.key"])
        with open(os.path.join(self.scratch, "node.key"), "rb") as key_file:
            self.assertEqual(key_file.read(), TEST_JUNK_KEY)
