"""scripts/debian-root.sh --sources: the apt sources that a fresh root of another
release gets are this machine's, with only the release name changed; --release: this
machine's release name. Each case runs
the script in a mount namespace of its own, over an apt folder and an os-release
file that the case writes."""
import os
import pathlib
import subprocess
import tempfile
import unittest

from support import refusal

ROOT = pathlib.Path(os.environ.get("RR_SOURCE_DIR", pathlib.Path(__file__).resolve().parent.parent))
SCRIPT = ROOT / "scripts" / "debian-root.sh"
TIMEOUT = 60  # seconds

BOOKWORM = 'PRETTY_NAME="Debian GNU/Linux 12 (bookworm)"\nVERSION_ID="12"\nVERSION_CODENAME=bookworm\n'
TRIXIE = 'PRETTY_NAME="Debian GNU/Linux 13 (trixie)"\nVERSION_ID="13"\nVERSION_CODENAME=trixie\n'

DEB822 = """Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
# a comment inside a stanza
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main

Types: deb
URIs: http://other.example/apt
Suites: stable
Components: main

Types: deb
URIs: http://disabled.example/debian
Suites: bookworm
Components: main
Enabled: no
"""
DEB822_AS_TRIXIE = """Types: deb
URIs: http://deb.debian.org/debian
Suites: trixie trixie-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://deb.debian.org/debian-security
Suites: trixie-security
Components: main
"""
ONE_LINE = """# deb http://commented.example/debian bookworm main
deb [arch=amd64,arm64 signed-by=/usr/share/keyrings/k.gpg] http://deb.debian.org/debian bookworm main contrib
deb http://other.example/apt cloud-bookworm main
deb-src http://deb.debian.org/debian bookworm-backports main
"""
ONE_LINE_AS_TRIXIE = """Types: deb
URIs: http://deb.debian.org/debian
Suites: trixie
Components: main contrib
Architectures: amd64 arm64
Signed-By: /usr/share/keyrings/k.gpg

Types: deb-src
URIs: http://deb.debian.org/debian
Suites: trixie-backports
Components: main
"""


class Sources(unittest.TestCase):
    def setUp(self):
        reason = refusal(["unshare", "--mount", "true"], "a mount namespace")
        if reason:
            self.skipTest(reason)

    def sources(self, os_release, files, *args):
        """The script's status and outputs with `files` ({name: text}) as the only apt sources."""
        with tempfile.TemporaryDirectory(prefix="rr-debian-root-") as scratch:
            apt = pathlib.Path(scratch, "apt")
            (apt / "sources.list.d").mkdir(parents=True)
            for name, text in files.items():
                (apt / name).write_text(text)
            release = pathlib.Path(scratch, "os-release")
            release.write_text(os_release)
            # The script and what it is handed are arguments of the shell, never its code.
            completed = subprocess.run(
                ["unshare", "--mount", "--propagation", "private", "sh", "-c",
                 'mount --bind "$1" /etc/apt && mount --bind "$2" /etc/os-release && shift 2 && exec "$@"',
                 "sh", str(apt), str(release), str(SCRIPT), *args],
                stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=TIMEOUT)
        return completed.returncode, completed.stdout, completed.stderr

    def test_each_source_of_the_release_is_renamed_and_no_other_is_kept(self):
        cases = [  # name, os-release, source files, release asked for, sources printed
            ("deb822", BOOKWORM, {"sources.list.d/debian.sources": DEB822}, "trixie", DEB822_AS_TRIXIE),
            ("one-line", BOOKWORM, {"sources.list": ONE_LINE}, "trixie", ONE_LINE_AS_TRIXIE),
            ("both, in apt's order", BOOKWORM,
             {"sources.list": ONE_LINE, "sources.list.d/debian.sources": DEB822}, "trixie",
             ONE_LINE_AS_TRIXIE + "\n" + DEB822_AS_TRIXIE),
            ("from 13 to 12", TRIXIE,
             {"sources.list.d/debian.sources": DEB822_AS_TRIXIE}, "bookworm",
             DEB822_AS_TRIXIE.replace("trixie", "bookworm")),
        ]
        for name, os_release, files, codename, expected in cases:
            with self.subTest(name):
                status, output, error = self.sources(os_release, files, "--sources", codename)
                self.assertEqual((status, error), (0, ""))
                self.assertEqual(output, expected)

    def test_the_machines_release(self):
        cases = [  # name, os-release, status, what is printed, what is said
            ("Debian 12", BOOKWORM, 0, "bookworm\n", ""),
            ("Debian 13", TRIXIE, 0, "trixie\n", ""),
            ("no release name", 'PRETTY_NAME="Debian GNU/Linux trixie/sid"\n', 1, "", "names no Debian release"),
            ("a name that is none", 'VERSION_CODENAME="x;touch /tmp/x"\n', 1, "", "names no Debian release"),
        ]
        for name, os_release, expected_status, printed, said in cases:
            with self.subTest(name):
                status, output, error = self.sources(os_release, {}, "--release")
                self.assertEqual((status, output), (expected_status, printed), error)
                self.assertIn(said, error)

    def test_refusals(self):
        cases = [  # name, os-release, source files, arguments, status, what is said
            ("no source names the release", BOOKWORM,
             {"sources.list.d/other.sources": "Types: deb\nURIs: http://x/\nSuites: stable\nComponents: main\n"},
             ["--sources", "trixie"], 1, "no apt source of this machine names its release bookworm"),
            ("no release in os-release", 'PRETTY_NAME="Debian GNU/Linux trixie/sid"\n',
             {"sources.list.d/debian.sources": DEB822}, ["--sources", "trixie"], 1, "names no Debian release"),
            ("a release name that is not one", BOOKWORM, {"sources.list.d/debian.sources": DEB822},
             ["--sources", "trixie;touch /tmp/x"], 2, "usage:"),
            ("an option for a release", BOOKWORM, {}, ["--include=x", "/tmp/root"], 2, "usage:"),
        ]
        for name, os_release, files, args, expected_status, said in cases:
            with self.subTest(name):
                status, output, error = self.sources(os_release, files, *args)
                self.assertEqual((status, output), (expected_status, ""), error)
                self.assertIn(said, error)


if __name__ == "__main__":
    unittest.main()
