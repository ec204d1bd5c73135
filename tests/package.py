"""The Debian package that scripts/package.sh builds: its control fields and files,
lintian's verdict, its binary run from the unpacked package (under the emulator for
another processor's package), and a proof on a fresh system: a minimal Debian root
made with mmdebstrap from this machine's apt sources, where apt installs the package
with its dependencies from the archive, the program runs, and a purge leaves nothing
behind (for a package of this machine's processor)."""

import glob
import os
import re
import signal
import subprocess
import tempfile
import unittest

from support import refusal

PACKAGE_FILE = os.environ["RR_PACKAGE_FILE"]
SOURCE_DIR = os.environ["RR_SOURCE_DIR"]
EMULATOR = os.environ.get("RR_EMULATOR", "").split()  # runs a binary of the package's processor
TEST_JUNK = "test test test test test test test test test test test junk"
TEST_JUNK_KEY = "0xac0974bec39a17e36ba4a6b4d238ff944bacb478cbed5efcae784d7bf4f2ff80\n"
COMMAND_TIMEOUT = 120  # seconds, for dpkg-deb and lintian
FRESH_ROOT_TIMEOUT = 900  # seconds, for making the root and installing into it

DOC_DIR = "usr/share/doc/rovivuzorudez"
# Run inside the fresh root: installs, runs, checks and purges the package.
IN_FRESH_ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "package_in_fresh_root.sh")
FILES = {  # every file of the package, with its mode
    "usr/bin/RovivuzoRudez": 0o755,
    "usr/share/man/man1/RovivuzoRudez.1.gz": 0o644,
    "usr/share/bash-completion/completions/RovivuzoRudez": 0o644,
    "usr/share/zsh/vendor-completions/_RovivuzoRudez": 0o644,
    f"{DOC_DIR}/README.md": 0o644,
    f"{DOC_DIR}/copyright": 0o644,
    f"{DOC_DIR}/changelog.gz": 0o644,
}


def multiarch():
    """The folder of the package's processor's libraries, such as x86_64-linux-gnu."""
    status, value, error = command("dpkg-architecture", "--host-arch", field("Architecture"),
                                   "--query", "DEB_HOST_MULTIARCH")
    assert status == 0, error
    return value.strip()


def command(*args, timeout=COMMAND_TIMEOUT):
    completed = subprocess.run(args, capture_output=True, stdin=subprocess.DEVNULL, timeout=timeout)
    return completed.returncode, completed.stdout.decode(errors="replace"), completed.stderr.decode(errors="replace")


def field(name):
    status, value, error = command("dpkg-deb", "--field", PACKAGE_FILE, name)
    assert status == 0, error
    return value.strip()


class Contents(unittest.TestCase):
    def test_control_fields(self):
        architecture = field("Architecture")
        self.assertIn(architecture, ("amd64", "arm64"))
        self.assertEqual(os.path.basename(PACKAGE_FILE), f"rovivuzorudez_{field('Version')}_{architecture}.deb")
        self.assertEqual(field("Package"), "rovivuzorudez")
        self.assertEqual(field("Section"), "utils")
        self.assertEqual(field("Priority"), "optional")
        summary, *description = field("Description").split("\n")
        self.assertTrue(0 < len(summary) <= 80, summary)
        self.assertGreaterEqual(len(description), 3)

    def test_depends_names_the_package_of_every_library_the_binary_needs(self):
        with tempfile.TemporaryDirectory(prefix="rr-package-") as unpacked:
            status, _, error = command("dpkg-deb", "--extract", PACKAGE_FILE, unpacked)
            self.assertEqual(status, 0, error)
            status, dynamic, error = command("readelf", "--dynamic", os.path.join(unpacked, "usr/bin/RovivuzoRudez"))
            self.assertEqual(status, 0, error)
        needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(.+?)\]", dynamic)
        depends = {item.split()[0] for item in field("Depends").split(", ")}
        for library in needed:
            with self.subTest(library):
                status, owners, error = command("dpkg-query", "--search", f"*/{multiarch()}/{library}")
                self.assertEqual(status, 0, error)
                packages = {line.split(":")[0] for line in owners.splitlines()}
                self.assertTrue(packages & depends, f"{library} is in {packages}, none of them in Depends {depends}")

    def test_files_owned_by_root_with_ordinary_modes(self):
        status, listing, error = command("dpkg-deb", "--contents", PACKAGE_FILE)
        self.assertEqual(status, 0, error)
        files, directories = {}, set()
        for line in listing.splitlines():
            mode, owner, _size, _date, _time, path = line.split(None, 5)
            path = path.removeprefix("./").rstrip("/")
            with self.subTest(path):
                self.assertEqual(owner, "root/root")
                if mode.startswith("d"):
                    self.assertEqual(mode, "drwxr-xr-x")
                    directories.add(path)
                else:
                    files[path] = mode
        self.assertEqual(files, {path: ("-rwxr-xr-x" if mode == 0o755 else "-rw-r--r--")
                                 for path, mode in FILES.items()})
        self.assertTrue({os.path.dirname(path) for path in FILES} <= directories)

    def test_manual_page_and_changelog_are_gzipped_sources(self):
        with tempfile.TemporaryDirectory(prefix="rr-package-") as unpacked:
            status, _, error = command("dpkg-deb", "--extract", PACKAGE_FILE, unpacked)
            self.assertEqual(status, 0, error)
            for packaged, source in (("usr/share/man/man1/RovivuzoRudez.1.gz", "doc/RovivuzoRudez.1"),
                                     (f"{DOC_DIR}/changelog.gz", "doc/changelog")):
                with self.subTest(packaged):
                    completed = subprocess.run(["gzip", "-dc", os.path.join(unpacked, packaged)],
                                               capture_output=True, timeout=COMMAND_TIMEOUT)
                    with open(os.path.join(SOURCE_DIR, source), "rb") as original:
                        self.assertEqual(completed.stdout, original.read())
            with open(os.path.join(SOURCE_DIR, "doc/changelog")) as changelog:
                self.assertTrue(changelog.readline().startswith(f"rovivuzorudez ({field('Version')}) "))


class PackagedBinary(unittest.TestCase):
    def test_runs_and_prints_the_key_of_the_known_phrase(self):
        with tempfile.TemporaryDirectory(prefix="rr-package-") as unpacked:
            status, _, error = command("dpkg-deb", "--extract", PACKAGE_FILE, unpacked)
            self.assertEqual(status, 0, error)
            binary = os.path.join(unpacked, "usr/bin/RovivuzoRudez")
            self.assertEqual(command(*EMULATOR, binary, "--version"), (0, f"RovivuzoRudez {field('Version')}\n", ""))
            self.assertEqual(command(*EMULATOR, binary, "--phrase", TEST_JUNK), (0, TEST_JUNK_KEY, ""))


class Lintian(unittest.TestCase):
    def test_no_error(self):
        status, report, error = command("lintian", "--display-level", ">=info", PACKAGE_FILE, timeout=600)
        print(report, end="")
        errors = [line for line in report.splitlines() if line.startswith("E:")]
        self.assertEqual(errors, [])
        self.assertEqual(status, 0, error)


def apt_sources():
    """This machine's apt source files, in the order apt reads them."""
    listed = ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list") +
                                                 glob.glob("/etc/apt/sources.list.d/*.sources"))
    return [path for path in listed if os.path.isfile(path) and os.path.getsize(path) > 0]


def codename():
    with open("/etc/os-release") as release:
        for line in release:
            if line.startswith("VERSION_CODENAME="):
                return line.split("=", 1)[1].strip().strip('"')
    return ""


class FreshRoot(unittest.TestCase):
    def setUp(self):
        if field("Architecture") != command("dpkg", "--print-architecture")[1].strip():
            self.skipTest("the fresh root is of this machine's processor, not the package's "
                          "(whose binary runs under emulation instead)")
        sources = apt_sources()
        if not sources:
            self.skipTest("no apt sources on this machine to make a fresh Debian root from")
        if codename() != "bookworm":
            self.skipTest(f"this machine is not Debian 12 (codename {codename()!r}), whose root the test makes")
        reason = refusal(["unshare", "--mount", "--propagation", "private", "true"], "a mount namespace")
        if reason:
            self.skipTest(f"a fresh Debian root cannot be made here: {reason}")
        self.sources = sources

    def test_install_run_and_purge(self):
        # mmdebstrap runs in a mount namespace of its own and keeps its root in a folder
        # of this test's, so that no mount and no folder outlives the test, whatever
        # way it ends; on a time-out the whole process group is killed.
        with tempfile.TemporaryDirectory(prefix="rr-fresh-root-") as scratch:
            args = ["unshare", "--mount", "--propagation", "private",
                    "mmdebstrap", "--variant=apt", "--mode=root", "--quiet",
                    f"--customize-hook=copy-in {PACKAGE_FILE} {IN_FRESH_ROOT} /tmp",
                    f'--customize-hook=chroot "$1" sh /tmp/{os.path.basename(IN_FRESH_ROOT)} '
                    f'/tmp/{os.path.basename(PACKAGE_FILE)}',
                    codename(), "/dev/null", *self.sources]
            process = subprocess.Popen(args, env=dict(os.environ, TMPDIR=scratch), stdin=subprocess.DEVNULL,
                                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
            try:
                output = process.communicate(timeout=FRESH_ROOT_TIMEOUT)[0].decode(errors="replace")
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.communicate()
                self.fail(f"making the root and installing into it took over {FRESH_ROOT_TIMEOUT} seconds")
        self.assertEqual(process.returncode, 0, output)
        self.assertIn("fresh root: installed, ran and purged", output)
