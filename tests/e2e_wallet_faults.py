"""Wallet creation when the key file cannot be written: a full file system, a read-only
one and a directory that the user may not write to. Each time the failure is the one
line on standard error with status 1, nothing is printed, no code is activated, and no
key file is left that looks whole.

The small file systems are tmpfs mounts that live in a mount namespace of the run
alone; where that is not allowed, those tests are skipped."""

import os
import shutil
import tempfile
import unittest

from e2e_wallet import TEST_JUNK_KEY, topped_up
from fake_drop import FakeDropService
from support import ProgramTestCase, refusal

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
NOBODY = 65534


def mount_refusal():
    """Why a tmpfs cannot be mounted in a mount namespace of its own here, or None."""
    with tempfile.TemporaryDirectory(prefix="rr-mount-probe-") as mount_point:
        return refusal(["unshare", "--mount", "--propagation", "private",
                        "mount", "-t", "tmpfs", "-o", "size=4k", "rr-probe", mount_point],
                       "mounting a small file system")


class KeyFileFaults(ProgramTestCase):
    def setUp(self):
        super().setUp()
        self.drop_service = FakeDropService(topped_up)
        self.addCleanup(self.drop_service.close)

    def create(self, key_path, command_prefix=(), **kwargs):
        args = ["--create-wallet", key_path, "--drop-code", "CODE"]
        if command_prefix:
            prefix = list(command_prefix)
            kwargs.update(executable=prefix[0], argv0=prefix[0])
            args = prefix[1:] + [os.environ["RR_BINARY"]] + args
        return self.run_program(args, env_extra={"HTTP_PROXY": self.drop_service.url}, **kwargs)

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
        self.assertEqual(sorted(left), ["filler", "node.key"])
        self.assertEqual(left["node.key"], b"")  # emptied before the write that failed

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


class UnwritableDirectory(KeyFileFaults):
    """A directory without write permission, and a key file without it. Root passes
    permission checks, so as root the program runs as nobody."""

    def run_as_user(self):
        if os.geteuid() != 0:
            return {}

        def become_nobody():
            os.setgroups([])
            os.setgid(NOBODY)
            os.setuid(NOBODY)
        return {"preexec_fn": become_nobody, "executable": self.copy_for_nobody()}

    def copy_for_nobody(self):
        """A copy of the binary that nobody can reach, wherever the build lives (a
        clone in root's home folder is closed to other users)."""
        directory = tempfile.mkdtemp(prefix="rr-binary-")
        self.addCleanup(shutil.rmtree, directory)
        os.chmod(directory, 0o755)
        return shutil.copy(os.environ["RR_BINARY"], directory)

    def make_owned(self, path):
        if os.geteuid() == 0:
            os.chown(path, NOBODY, NOBODY)

    def test_no_write_permission(self):
        os.chmod(self.scratch, 0o755)
        locked, open_dir = os.path.join(self.scratch, "locked"), os.path.join(self.scratch, "open")
        os.mkdir(locked)
        os.mkdir(open_dir)
        self.make_owned(open_dir)
        old_key = os.path.join(open_dir, "old.key")
        with open(old_key, "wb") as old:
            old.write(TEST_JUNK_KEY)
        os.chmod(old_key, 0o400)
        self.make_owned(old_key)
        os.chmod(locked, 0o555)
        cases = [("locked/node.key", locked, []), ("open/old.key", open_dir, ["old.key"])]
        for path, directory, files in cases:
            with self.subTest(path=path):
                result = self.create(path, **self.run_as_user())
                self.assertFailedAlone(result, b"Couldn't create " + path.encode() + b": Permission denied (os error 13)\n")
                self.assertEqual(os.listdir(directory), files)
        with open(old_key, "rb") as old:
            self.assertEqual(old.read(), TEST_JUNK_KEY)
