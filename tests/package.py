"""The Debian package that scripts/package.sh builds: its control fields and files,
lintian's verdict, its binary run from the unpacked package (under the emulator for
another processor's package), what it and its build record say it was made from,
scripts/verify-package.sh on it and on altered copies (compared with the package
itself as the kept rebuild, so that nothing is rebuilt here: scripts/reproducible.sh
runs the rebuild) and on hostile ones, which it refuses before cloning anything, the
build settings that configuring refuses, and a proof on a fresh system: a minimal
Debian root of this machine's release (the package's) made with mmdebstrap from this
machine's apt sources, where apt installs the package with its dependencies from the
archive, the program runs, and a purge leaves nothing behind (for a package of this
machine's processor)."""

import glob
import hashlib
import io
import os
import re
import shutil
import signal
import subprocess
import tarfile
import tempfile
import unittest

from support import refusal

PACKAGE_FILE = os.environ["RR_PACKAGE_FILE"]
RECORD_FILE = PACKAGE_FILE.removesuffix(".deb") + ".buildinfo"
SOURCE_DIR = os.environ["RR_SOURCE_DIR"]
BUILD_DIR = os.path.dirname(os.path.dirname(PACKAGE_FILE))
VERIFY = os.path.join(SOURCE_DIR, "scripts", "verify-package.sh")
EMULATOR = os.environ.get("RR_EMULATOR", "").split()  # runs a binary of the package's processor
TOOLCHAIN_FILE = os.environ.get("RR_TOOLCHAIN_FILE", "")  # the build's, for a cross build
TEST_JUNK = "test test test test test test test test test test test junk"
TEST_JUNK_KEY = "0xac0974bec39a17e36ba4a6b4d238ff944bacb478cbed5efcae784d7bf4f2ff80\n"
COMMAND_TIMEOUT = 120  # seconds, for dpkg-deb and lintian
VERIFY_TIMEOUT = 300  # seconds, for a verification that rebuilds nothing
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
    f"{DOC_DIR}/provenance": 0o644,
}
# Fields that name what the package is made from, in the package and in its record.
INPUT_FIELDS = ("Architecture", "Version", "Source-Commit", "Build-Release", "CMake-Settings", "Environment")
# A commit that no repository holds.
UNKNOWN_COMMIT = hashlib.sha1(b"no commit of this repository").hexdigest()


def os_release(name):
    """A field of this machine's /etc/os-release, such as VERSION_ID."""
    with open("/etc/os-release") as release:
        for line in release:
            if line.startswith(name + "="):
                return line.split("=", 1)[1].strip().strip('"')
    return ""


def upstream_version():
    """The program's own version: the package's without the release after it."""
    return field("Version").rsplit("+deb", 1)[0]


def multiarch():
    """The folder of the package's processor's libraries, such as x86_64-linux-gnu."""
    status, value, error = command("dpkg-architecture", "--host-arch", field("Architecture"),
                                   "--query", "DEB_HOST_MULTIARCH")
    assert status == 0, error
    return value.strip()


def command(*args, timeout=COMMAND_TIMEOUT, env=None):
    completed = subprocess.run(args, capture_output=True, stdin=subprocess.DEVNULL, timeout=timeout, env=env)
    return completed.returncode, completed.stdout.decode(errors="replace"), completed.stderr.decode(errors="replace")


def read_text(path):
    with open(path) as text:
        return text.read()


def field(name):
    status, value, error = command("dpkg-deb", "--field", PACKAGE_FILE, name)
    assert status == 0, error
    return value.strip()


class Contents(unittest.TestCase):
    def test_control_fields(self):
        architecture = field("Architecture")
        self.assertIn(architecture, ("amd64", "arm64"))
        self.assertEqual(os.path.basename(PACKAGE_FILE), f"rovivuzorudez_{field('Version')}_{architecture}.deb")
        self.assertEqual(field("Version"), f"{upstream_version()}+deb{os_release('VERSION_ID')}")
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
            for packaged, source in (("usr/share/man/man1/RovivuzoRudez.1.gz", f"{BUILD_DIR}/doc/RovivuzoRudez.1"),
                                     (f"{DOC_DIR}/changelog.gz", f"{SOURCE_DIR}/doc/changelog")):
                with self.subTest(packaged):
                    completed = subprocess.run(["gzip", "-dc", os.path.join(unpacked, packaged)],
                                               capture_output=True, timeout=COMMAND_TIMEOUT)
                    with open(source, "rb") as original:
                        self.assertEqual(completed.stdout, original.read())
            with open(os.path.join(SOURCE_DIR, "doc/changelog")) as changelog:
                self.assertTrue(changelog.readline().startswith(f"rovivuzorudez ({upstream_version()}) "))


class PackagedBinary(unittest.TestCase):
    def test_runs_and_prints_the_key_of_the_known_phrase(self):
        with tempfile.TemporaryDirectory(prefix="rr-package-") as unpacked:
            status, _, error = command("dpkg-deb", "--extract", PACKAGE_FILE, unpacked)
            self.assertEqual(status, 0, error)
            binary = os.path.join(unpacked, "usr/bin/RovivuzoRudez")
            self.assertEqual(command(*EMULATOR, binary, "--version"), (0, f"RovivuzoRudez {upstream_version()}\n", ""))
            self.assertEqual(command(*EMULATOR, binary, "--phrase", TEST_JUNK), (0, TEST_JUNK_KEY, ""))


class Lintian(unittest.TestCase):
    def test_no_error(self):
        status, report, error = command("lintian", "--display-level", ">=info", PACKAGE_FILE, timeout=600)
        print(report, end="")
        errors = [line for line in report.splitlines() if line.startswith("E:")]
        self.assertEqual(errors, [])
        self.assertEqual(status, 0, error)


def control_fields(text):
    """The fields of a control paragraph: name to value, the lines of a multi-line value
    without their leading space, joined by line feeds."""
    fields, name = {}, None
    for line in text.splitlines():
        if line.startswith(" ") and name:
            fields[name] = (fields[name] + "\n" if fields[name] else "") + line[1:]
        elif ":" in line:
            name, value = line.split(":", 1)
            fields[name] = value.strip()
    return fields


def packaged_file(package, path):
    """The bytes of a file of the package."""
    status, tarball, error = command_bytes("dpkg-deb", "--fsys-tarfile", package)
    assert status == 0, error
    with tarfile.open(fileobj=io.BytesIO(tarball)) as archive:
        return archive.extractfile("./" + path).read(), archive.getmember("./" + path).mtime


def command_bytes(*args):
    completed = subprocess.run(args, capture_output=True, stdin=subprocess.DEVNULL, timeout=COMMAND_TIMEOUT)
    return completed.returncode, completed.stdout, completed.stderr.decode(errors="replace")


def provenance():
    return control_fields(packaged_file(PACKAGE_FILE, f"{DOC_DIR}/provenance")[0].decode())


def record():
    with open(RECORD_FILE) as text:
        return control_fields(text.read())


def head_commit(case):
    """The source tree's commit; skips `case` when the tree is no git clone."""
    status, output, _ = command("git", "-C", SOURCE_DIR, "rev-parse", "--verify", "HEAD")
    if status != 0:
        case.skipTest("the source folder is not a git clone: no commit to name or rebuild")
    return output.strip()


def cache_lines():
    with open(os.path.join(BUILD_DIR, "CMakeCache.txt")) as cache:
        return cache.read().splitlines()


class Provenance(unittest.TestCase):
    def test_names_the_commit_of_the_tree_the_package_was_built_from(self):
        head = head_commit(self)
        # As scripts/package.sh decides: the build folder is no part of the source.
        excluded = [f":(exclude){os.path.relpath(BUILD_DIR, SOURCE_DIR)}"] \
            if not os.path.relpath(BUILD_DIR, SOURCE_DIR).startswith("..") else []
        status, changes, error = command("git", "-C", SOURCE_DIR, "status", "--porcelain", "--", ".", *excluded)
        self.assertEqual(status, 0, error)
        dirty = changes != ""
        self.assertEqual(provenance()["Source-Commit"], head + ("-dirty" if dirty else ""))

    def test_holds_the_build_settings_as_used(self):
        settings = provenance()["CMake-Settings"].split("\n")
        # NAME:TYPE=VALUE; the type of a compiler depends on how CMake came to it.
        named = {line.split(":", 1)[0]: line.split("=", 1)[1] for line in settings}
        used = {line.split(":", 1)[0]: line.split("=", 1)[1] for line in cache_lines()
                if re.match(r"[A-Za-z_]+:[A-Z]+=", line)}
        always = ("RR_DROP_SERVICE_URL", "RR_HUB_ENDPOINT", "RR_PACKAGE_MAINTAINER", "CMAKE_BUILD_TYPE",
                  "CMAKE_CXX_FLAGS", "CMAKE_CXX_FLAGS_RELEASE", "BUILD_TESTING", "CMAKE_INSTALL_DOCDIR")
        self.assertEqual([name for name in always if name not in named], [])
        # The compilers are in the cache unless a toolchain file names them (arm64).
        for name in always + ("CMAKE_C_COMPILER", "CMAKE_CXX_COMPILER"):
            with self.subTest(name):
                self.assertEqual(named.get(name), used.get(name))
        for name in ("SITE", "CMAKE_TOOLCHAIN_FILE", "CMAKE_AR", "OPENSSL_CRYPTO_LIBRARY"):
            with self.subTest(name):
                self.assertNotIn(name, named)
        self.assertEqual(settings, sorted(settings))
        for folder in (SOURCE_DIR, BUILD_DIR):
            with self.subTest(folder):
                self.assertFalse([line for line in settings if folder in line])

    def test_holds_the_time_of_every_file(self):
        _, mtime = packaged_file(PACKAGE_FILE, "usr/bin/RovivuzoRudez")
        self.assertEqual(provenance()["Environment"], f'SOURCE_DATE_EPOCH="{mtime}"')


class Record(unittest.TestCase):
    def test_holds_the_checksum_of_the_package(self):
        with open(PACKAGE_FILE, "rb") as package:
            content = package.read()
        self.assertEqual(record()["Checksums-Sha256"],
                         f"{hashlib.sha256(content).hexdigest()} {len(content)} {os.path.basename(PACKAGE_FILE)}")
        self.assertEqual(os.path.basename(RECORD_FILE), os.path.basename(PACKAGE_FILE)[:-4] + ".buildinfo")

    def test_names_what_the_package_names(self):
        fields, named = record(), provenance()
        for name in INPUT_FIELDS:
            with self.subTest(name):
                self.assertEqual(fields[name], named[name])
        self.assertEqual((fields["Format"], fields["Source"], fields["Binary"]), ("1.0", "rovivuzorudez", "rovivuzorudez"))
        self.assertEqual(fields["Build-Architecture"], command("dpkg", "--print-architecture")[1].strip())
        self.assertEqual(fields["Build-Release"], os_release("VERSION_CODENAME"))

    def test_holds_nothing_that_differs_between_two_builds(self):
        fields = record()
        for name in ("Build-Date", "Build-Path", "Build-Kernel-Version"):
            with self.subTest(name):
                self.assertNotIn(name, fields)
        _, mtime = packaged_file(PACKAGE_FILE, "usr/bin/RovivuzoRudez")
        self.assertEqual(fields["Environment"].split("\n"), [f'SOURCE_DATE_EPOCH="{mtime}"'])

    def test_names_the_installed_version_of_each_package_that_makes_the_output(self):
        # The release's compiler: g++ 12 on Debian 12, 14 on Debian 13.
        gcc = command("gcc", "-dumpversion")[1].strip().split(".")[0]
        amd64 = [f"g++-{gcc}", f"gcc-{gcc}", f"cpp-{gcc}", "binutils", "binutils-x86-64-linux-gnu", "libc6-dev",
                 f"libstdc++-{gcc}-dev", "libssl-dev", "libcurl4-openssl-dev", "libsecp256k1-dev", "nlohmann-json3-dev"]
        arm64 = [f"g++-{gcc}-aarch64-linux-gnu", f"gcc-{gcc}-aarch64-linux-gnu", "binutils-aarch64-linux-gnu",
                 "libc6-dev-arm64-cross", f"libstdc++-{gcc}-dev-arm64-cross", "libssl-dev:arm64",
                 "libcurl4-openssl-dev:arm64", "libsecp256k1-dev:arm64", "libc6:arm64", "nlohmann-json3-dev"]
        either = ["cmake", "ninja-build", "dpkg-dev", "dpkg", "gzip", "pkgconf", "liblzma5"]
        listed = dict(re.fullmatch(r"(\S+) \(= (\S+)\),?", line).groups()
                      for line in record()["Installed-Build-Depends"].split("\n"))
        for name in (amd64 if field("Architecture") == "amd64" else arm64) + either:
            with self.subTest(name):
                # A name installed for both architectures has one version (Multi-Arch: same).
                status, installed, error = command("dpkg-query", "-W", "-f", "${Version}\n", name)
                self.assertEqual(status, 0, error)
                self.assertEqual({listed.get(name)}, set(installed.split()))


def repacked(package, folder, edit):
    """`package` unpacked into `folder`, changed by edit(tree), packed again there under
    its own file name."""
    tree = os.path.join(folder, "tree")
    status, _, error = command("dpkg-deb", "--raw-extract", package, tree)
    assert status == 0, error
    edit(tree)
    repacked_file = os.path.join(folder, os.path.basename(package))
    # The package's own time for the archive's members, so that only the edit differs.
    _, mtime = packaged_file(package, "usr/bin/RovivuzoRudez")
    status, _, error = command("dpkg-deb", "--root-owner-group", "-Zxz", "--build", tree, repacked_file,
                               env=dict(os.environ, SOURCE_DATE_EPOCH=str(mtime)))
    assert status == 0, error
    return repacked_file


def with_commit(commit):
    """An edit that names `commit` in the package."""
    def edit(tree):
        path = os.path.join(tree, DOC_DIR, "provenance")
        with open(path) as text:
            content = re.sub(r"(?m)^Source-Commit: .*$", f"Source-Commit: {commit}", text.read())
        with open(path, "w") as text:
            text.write(content)
    return edit


def with_settings(replace):
    """An edit of the package's provenance: every match of `replace`'s patterns replaced."""
    def edit(tree):
        path = os.path.join(tree, DOC_DIR, "provenance")
        with open(path) as text:
            content = text.read()
        for pattern, value in replace.items():
            content, count = re.subn(pattern, value, content, flags=re.M)
            assert count, pattern
        with open(path, "w") as text:
            text.write(content)
    return edit


def with_architecture(architecture):
    """An edit that gives the package's control file another Architecture."""
    def edit(tree):
        path = os.path.join(tree, "DEBIAN", "control")
        with open(path) as text:
            content = re.sub(r"(?m)^Architecture: .*$", f"Architecture: {architecture}", text.read())
        with open(path, "w") as text:
            text.write(content)
    return edit


def without_provenance(tree):
    os.remove(os.path.join(tree, DOC_DIR, "provenance"))


def with_a_byte_of_the_binary_changed(tree):
    path = os.path.join(tree, "usr/bin/RovivuzoRudez")
    times = os.stat(path)
    with open(path, "r+b") as binary:
        binary.seek(os.path.getsize(path) // 2)
        byte = binary.read(1)
        binary.seek(-1, os.SEEK_CUR)
        binary.write(bytes([byte[0] ^ 0xFF]))
    os.utime(path, ns=(times.st_atime_ns, times.st_mtime_ns))


def sha256(path):
    with open(path, "rb") as content:
        return hashlib.sha256(content.read()).hexdigest()


class Verify(unittest.TestCase):
    """scripts/verify-package.sh, refusing before any rebuild, or comparing with a kept
    rebuild (--reuse) that is the package itself with its record. Both name the head
    commit, clean, whatever state the tree was built in."""

    def setUp(self):
        scratch = tempfile.TemporaryDirectory(prefix="rr-verify-test-")
        self.addCleanup(scratch.cleanup)
        self.scratch = scratch.name
        self.tmpdir = self.folder("tmp")  # the script's temporary folder goes here
        self.head = head_commit(self)
        self.package = repacked(PACKAGE_FILE, self.folder("head"), with_commit(self.head))
        self.record = self.write("head.buildinfo", self.record_with({
            r"^Source-Commit: .*$": f"Source-Commit: {self.head}",
            r"^ [0-9a-f]{64} [0-9]+ ": f" {sha256(self.package)} {os.path.getsize(self.package)} "}))
        self.kept = self.folder("kept")
        shutil.copy(self.package, self.kept)
        shutil.copy(self.record, os.path.join(self.kept, os.path.basename(RECORD_FILE)))

    def folder(self, name):
        path = os.path.join(self.scratch, name)
        os.mkdir(path)
        return path

    def write(self, name, content):
        path = os.path.join(self.scratch, name)
        with open(path, "w") as text:
            text.write(content)
        return path

    def record_with(self, replace, record_file=RECORD_FILE):
        """The record with every match of `replace`'s patterns replaced."""
        with open(record_file) as text:
            content = text.read()
        for pattern, value in replace.items():
            content, count = re.subn(pattern, value, content, flags=re.M)
            self.assertTrue(count, pattern)
        return content

    def verify(self, *args):
        """The script's status, output and error output; every git command that it runs is
        logged in self.git_log."""
        tools = os.path.join(self.scratch, "tools")
        if not os.path.isdir(tools):
            os.mkdir(tools)
            with open(os.path.join(tools, "git"), "w") as git:
                git.write(f'#!/bin/sh\necho "$*" >> {self.git_log}\nexec {shutil.which("git")} "$@"\n')
            os.chmod(os.path.join(tools, "git"), 0o755)
        environment = dict(os.environ, TMPDIR=self.tmpdir, PATH=tools + os.pathsep + os.environ["PATH"])
        completed = subprocess.run([VERIFY, *args], capture_output=True, stdin=subprocess.DEVNULL,
                                   timeout=VERIFY_TIMEOUT, env=environment)
        self.assertEqual(os.listdir(self.tmpdir), [], "the temporary folder is left behind")
        return completed.returncode, completed.stdout.decode(), completed.stderr.decode()

    @property
    def git_log(self):
        return os.path.join(self.scratch, "git.log")

    def git_commands(self):
        if not os.path.exists(self.git_log):
            return []
        with open(self.git_log) as log:
            return log.read().splitlines()

    def assert_identical(self, status, output, error, package=None):
        """Status 0 and `identical` with the package's SHA-256 as the last line, after the
        settings that differ from the commit's defaults."""
        self.assertEqual(status, 0, error)
        self.assertEqual(output.splitlines()[-1], f"identical {sha256(package or self.package)}", output)
        self.assertRegex(output, r"\A(settings: the defaults of [0-9a-f]{40}\n|settings other than the "
                                 r"defaults of [0-9a-f]{40}:\n(  \S+=.* \((default: .*|the commit has no such "
                                 r"setting)\)\n)+)identical ")

    def test_the_package_against_itself_is_identical(self):
        for name, args in (("with its record", [self.package, self.record]), ("alone", [self.package])):
            with self.subTest(name):
                self.assert_identical(*self.verify("--reuse", self.kept, *args))

    def test_names_the_build_packages_whose_versions_differ_from_the_record(self):
        status, dpkg_version, error = command("dpkg-query", "-W", "-f", "${Version}", "dpkg")
        self.assertEqual(status, 0, error)
        changed = self.write("changed.buildinfo", self.record_with({
            r"^ dpkg \(= [^)]*\)": " dpkg (= 0.0~recorded)",
            r"^Installed-Build-Depends:\n": "Installed-Build-Depends:\n rr-absent-package (= 1.0),\n"}, self.record))
        status, output, error = self.verify("--reuse", self.kept, self.package, changed)
        self.assert_identical(status, output, error)
        self.assertIn(f"verify-package.sh: dpkg is {dpkg_version} here, 0.0~recorded in the record\n", error)
        self.assertIn("verify-package.sh: rr-absent-package is not installed here, 1.0 in the record\n", error)
        self.assertEqual(len(re.findall(r"(?m)^verify-package\.sh: \S+ is ", error)), 2, error)

    def test_a_changed_byte_of_the_binary_differs_and_is_named(self):
        changed = repacked(self.package, self.folder("changed"), with_a_byte_of_the_binary_changed)
        status, output, error = self.verify("--reuse", self.kept, changed, self.record)
        self.assertEqual(status, 1, error)
        self.assertEqual(output.splitlines()[-1], "differs")
        self.assertIn(f"given:   {sha256(changed)}\nrebuilt: {sha256(self.package)}\n", output)
        # The md5sums file still holds the binary's old sum, as a package altered by hand
        # may: diffoscope trusts it and sees no member differ, the script's own list does.
        self.assertIn("\nmembers that differ:\n  usr/bin/RovivuzoRudez\ndiffoscope:\n├── ", output)

    def test_refuses_what_it_cannot_rebuild_in_one_line(self):
        other_url = {r"^ RR_DROP_SERVICE_URL:STRING=.*$": " RR_DROP_SERVICE_URL:STRING=http://192.0.2.1:8000/v1/drop/"}
        cases = [  # name, edit of the package or None, the record's changes or None, what is said
            ("commit not in the repository", with_commit(UNKNOWN_COMMIT), None,
             f"commit {UNKNOWN_COMMIT} is not in the repository"),
            ("record's commit not in the repository", without_provenance,
             {r"^Source-Commit: .*$": f"Source-Commit: {UNKNOWN_COMMIT}"}, "is not in the repository"),
            ("uncommitted changes", with_commit(self.head + "-dirty"), None, f"uncommitted changes on {self.head}"),
            ("no commit", with_commit("unknown"), None, "names no source commit"),
            ("no provenance, no record", without_provenance, None, "names no source commit"),
            ("record of other settings", None, other_url, "the record is not this package's"),
        ]
        for name, edit, record_changes, said in cases:
            with self.subTest(name):
                package = repacked(self.package, self.folder(name), edit) if edit else self.package
                args = [package]
                if record_changes:
                    args.append(self.write(name + ".buildinfo", self.record_with(record_changes, self.record)))
                status, output, error = self.verify(*args)
                self.assertEqual((status, output), (2, ""), error)
                self.assertEqual(len(error.splitlines()), 1, error)
                self.assertIn(said, error)
        with self.subTest("a kept rebuild of other settings"):
            self.write(os.path.join("kept", os.path.basename(RECORD_FILE)), self.record_with(other_url, self.record))
            status, output, error = self.verify("--reuse", self.kept, self.package, self.record)
            self.assertEqual((status, output), (2, ""), error)
            self.assertIn("is of other inputs", error)

    def test_refuses_settings_that_no_release_build_records_before_cloning(self):
        marker = os.path.join(self.scratch, "marker")
        hostile = {  # name: a line added to the settings, or a recorded one replaced
            "a compiler launcher": {r"^CMake-Settings:$": f"CMake-Settings:\n CMAKE_CXX_COMPILER_LAUNCHER:STRING=sh;-c;touch {marker}"},
            "a project include": {r"^CMake-Settings:$": f"CMake-Settings:\n CMAKE_PROJECT_INCLUDE:FILEPATH={marker}.cmake"},
            "a name no setting has": {r"^CMake-Settings:$": "CMake-Settings:\n RR_EXTRA:UNINITIALIZED=1"},
            "a known name of another type": {r"^ RR_WERROR:BOOL=": " RR_WERROR:STRING="},
            # A cross build records no compiler (its toolchain file names it).
            "another compiler": ({r"^ CMAKE_C_COMPILER:FILEPATH=.*$": f" CMAKE_C_COMPILER:FILEPATH={marker}"}
                                 if re.search(r"(?m)^ CMAKE_C_COMPILER:FILEPATH=", read_text(self.record)) else
                                 {r"^CMake-Settings:$": f"CMake-Settings:\n CMAKE_C_COMPILER:FILEPATH={marker}"}),
            "compiler flags": {r"^ CMAKE_CXX_FLAGS:STRING=.*$": f" CMAKE_CXX_FLAGS:STRING=-fplugin={marker}.so"},
            "linker flags": {r"^ CMAKE_EXE_LINKER_FLAGS:STRING=.*$": " CMAKE_EXE_LINKER_FLAGS:STRING=-Wl,--wrap=main"},
            "a quote in the Hub endpoint": {r"^ RR_HUB_ENDPOINT:STRING=.*$": ' RR_HUB_ENDPOINT:STRING=https://a";int x;"'},
            "a Hub endpoint in clear": {r"^ RR_HUB_ENDPOINT:STRING=.*$": " RR_HUB_ENDPOINT:STRING=http://203.0.113.66"},
            "a Hub endpoint with a path": {r"^ RR_HUB_ENDPOINT:STRING=.*$": " RR_HUB_ENDPOINT:STRING=https://h/x"},
            "a command in the drop URL": {r"^ RR_DROP_SERVICE_URL:STRING=.*$":
                                          f" RR_DROP_SERVICE_URL:STRING=http://10.77.0.1:8000/$(touch {marker})/"},
            "a boolean of another form": {r"^ BUILD_TESTING:BOOL=.*$": " BUILD_TESTING:BOOL=ON;-DX=1"},
            "an install folder climbing out": {r"^ CMAKE_INSTALL_BINDIR:PATH=.*$": " CMAKE_INSTALL_BINDIR:PATH=../../../etc"},
            "a setting twice": {r"^CMake-Settings:$": "CMake-Settings:\n RR_HUB_ENDPOINT:STRING=https://h"},
            "a line of another form": {r"^CMake-Settings:$": "CMake-Settings:\n -DRR_FUZZ=ON"},
        }
        for name, replace in hostile.items():
            for given in ("package", "record"):
                with self.subTest(name, given=given):
                    if given == "package":
                        args = [repacked(self.package, self.folder(f"{name} {given}"), with_settings(replace))]
                    else:
                        args = [repacked(self.package, self.folder(f"{name} {given}"), without_provenance),
                                self.write(f"{name}.buildinfo", self.record_with(replace, self.record))]
                    status, output, error = self.verify(*args)
                    self.assertEqual((status, output), (2, ""), error)
                    self.assertEqual(len(error.splitlines()), 1, error)
                    self.assertIn("the package's setting", error)
                    self.assertFalse([line for line in self.git_commands() if line.startswith("clone")])
                    self.assertFalse(glob.glob(marker + "*"), "the package's command ran")

    def test_names_every_setting_other_than_the_commits_default_before_its_verdict(self):
        endpoint = {r"^ RR_HUB_ENDPOINT:STRING=.*$": " RR_HUB_ENDPOINT:STRING=https://203.0.113.66"}
        package = repacked(self.package, self.folder("endpoint"), with_settings(endpoint))
        record = self.write("endpoint.buildinfo", self.record_with(endpoint, self.record))
        shutil.copy(package, self.kept)
        self.write(os.path.join("kept", os.path.basename(RECORD_FILE)), self.record_with(endpoint, self.record))
        named = "\n  RR_HUB_ENDPOINT=https://203.0.113.66 (default: https://huggingface.co)\n"
        with self.subTest("identical"):
            status, output, error = self.verify("--reuse", self.kept, package, record)
            self.assert_identical(status, output, error, package)
            self.assertIn(named, output)
        with self.subTest("differs"):
            changed = repacked(package, self.folder("changed"), with_a_byte_of_the_binary_changed)
            status, output, error = self.verify("--reuse", self.kept, changed, record)
            self.assertEqual((status, output.splitlines()[-1]), (1, "differs"), error)
            self.assertIn(named, output)

    def test_notes_a_package_that_is_not_the_one_the_record_names(self):
        other_sum = {r"^ [0-9a-f]{64} ": f" {'0' * 64} "}
        record = self.write("other-sum.buildinfo", self.record_with(other_sum, self.record))
        status, output, error = self.verify("--reuse", self.kept, self.package, record)
        self.assert_identical(status, output, error)
        self.assertIn("verify-package.sh: note: the package is not the one whose SHA-256 the record holds\n", error)

    def test_refuses_a_package_of_another_architecture_than_its_record(self):
        recorded = field("Architecture")
        other = "amd64" if recorded == "arm64" else "arm64"
        package = repacked(self.package, self.folder(other), with_architecture(other))
        status, output, error = self.verify("--reuse", self.kept, package, self.record)
        self.assertEqual((status, output), (2, ""), error)
        self.assertEqual(error, f"verify-package.sh: the package is not of architecture {recorded}\n")


class BuildSettings(unittest.TestCase):
    """Configuring refuses a built-in value that is not of its setting's form."""

    def configure(self, *args):
        # As the build under test was configured: a cross build's root holds the
        # libraries of the package's processor alone.
        toolchain = [f"-DCMAKE_TOOLCHAIN_FILE={TOOLCHAIN_FILE}"] if TOOLCHAIN_FILE else []
        with tempfile.TemporaryDirectory(prefix="rr-configure-") as build:
            return command("cmake", "-S", SOURCE_DIR, "-B", build, "-G", "Ninja", "-DBUILD_TESTING=OFF", *toolchain,
                           *args)

    def test_refuses_a_value_of_another_form(self):
        refused = [  # setting, value
            ("RR_HUB_ENDPOINT", "http://203.0.113.66"),
            ("RR_HUB_ENDPOINT", "https://huggingface.co/"),
            ("RR_HUB_ENDPOINT", "https://huggingface.co/api"),
            ("RR_HUB_ENDPOINT", 'https://a";int x;"'),
            ("RR_HUB_ENDPOINT", "https://a\\b"),
            ("RR_HUB_ENDPOINT", "http://127.0.0.1.example:8080"),
            ("RR_DROP_SERVICE_URL", 'http://10.77.0.1:8000/v1/"drop/'),
            ("RR_DROP_SERVICE_URL", "http://10.77.0.1:8000/v1/drop"),
            ("RR_PACKAGE_MAINTAINER", "Someone <a@b>\nDepends: x"),
        ]
        for name, value in refused:
            with self.subTest(name, value=value):
                status, _, error = self.configure(f"-D{name}={value}")
                self.assertNotEqual(status, 0)
                self.assertIn(f"{name} must be", error)

    def test_takes_https_and_loopback_http_for_the_hub(self):
        for value in ("https://203.0.113.66:8443", "http://127.0.0.1:8377"):
            with self.subTest(value):
                status, output, error = self.configure(f"-DRR_HUB_ENDPOINT={value}")
                self.assertEqual(status, 0, output + error)


DEBIAN_ROOT = os.path.join(SOURCE_DIR, "scripts", "debian-root.sh")


class FreshRoot(unittest.TestCase):
    def setUp(self):
        if field("Architecture") != command("dpkg", "--print-architecture")[1].strip():
            self.skipTest("the fresh root is of this machine's processor, not the package's "
                          "(whose binary runs under emulation instead)")
        status, release, error = command(DEBIAN_ROOT, "--release")
        if status != 0:
            self.skipTest("this machine names no Debian release, whose root the test would make")
        self.release = release.strip()
        status, _, error = command(DEBIAN_ROOT, "--sources", self.release)
        if status != 0:
            self.skipTest(f"no apt sources on this machine to make a fresh Debian root from: {error.strip()}")
        reason = refusal(["unshare", "--mount", "--propagation", "private", "true"], "a mount namespace")
        if reason:
            self.skipTest(f"a fresh Debian root cannot be made here: {reason}")

    def test_install_run_and_purge(self):
        # mmdebstrap runs in a mount namespace of its own and keeps its root in a folder
        # of this test's, so that no mount and no folder outlives the test, whatever
        # way it ends; on a time-out the whole process group is killed.
        with tempfile.TemporaryDirectory(prefix="rr-fresh-root-") as scratch:
            args = ["unshare", "--mount", "--propagation", "private", DEBIAN_ROOT, self.release, "/dev/null",
                    "--quiet", f"--customize-hook=copy-in {PACKAGE_FILE} {IN_FRESH_ROOT} /tmp",
                    f'--customize-hook=chroot "$1" sh /tmp/{os.path.basename(IN_FRESH_ROOT)} '
                    f'/tmp/{os.path.basename(PACKAGE_FILE)}']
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
