"""scripts/install-deps.sh without a real install: the package names of the release
that /etc/os-release names, a lock that no other user can plant, and a failed install
that leaves dpkg as it found it. Each case runs a copy of the script in a mount
namespace of its own, over an os-release file and a /run that the case makes, with
apt-get, dpkg and dpkg-query replaced by fakes that keep their state in a file."""
import os
import pathlib
import shutil
import subprocess
import tempfile
import unittest

from support import refusal

ROOT = pathlib.Path(os.environ.get("RR_SOURCE_DIR", pathlib.Path(__file__).resolve().parent.parent))
SCRIPT = ROOT / "scripts" / "install-deps.sh"
LOCK_NAME = "rovivuzorudez-install-deps.lock"
TIMEOUT = 60  # seconds

BOOKWORM = 'PRETTY_NAME="Debian GNU/Linux 12 (bookworm)"\nVERSION_ID="12"\nVERSION_CODENAME=bookworm\n'
TRIXIE = 'PRETTY_NAME="Debian GNU/Linux 13 (trixie)"\nVERSION_ID="13"\nVERSION_CODENAME=trixie\n'

# The fakes. $STATE holds dpkg's packages as "STATUS NAME" lines, $CALLS each call.
FAKES = {
    "dpkg-query": r"""#!/bin/sh
case $2 in
  '-f=${Status}') grep -qx "ii $3" "$STATE" && printf 'install ok installed' ;;
  *) while read -r status name; do printf '%s  %s\n' "$status" "$name"; done < "$STATE" ;;
esac
""",
    "apt-get": r"""#!/bin/sh
echo "apt-get $*" >> "$CALLS"
case " $* " in *" update "*|*" -f "*) exit 0 ;; esac
for argument; do
  case $argument in -*|*=*|install) ;; *) echo "${FAKE_STATUS:-ii} $argument" >> "$STATE" ;; esac
done
[ -z "$FAKE_STATUS" ]
""",
    "dpkg": r"""#!/bin/sh
echo "dpkg $*" >> "$CALLS"
for argument; do
  case $argument in -*) ;; *) grep -vx ".. $argument" "$STATE" > "$STATE.new"; mv "$STATE.new" "$STATE" ;; esac
done
""",
}


class InstallDeps(unittest.TestCase):
    def setUp(self):
        reason = refusal(["unshare", "--mount", "true"], "a mount namespace")
        if reason:
            self.skipTest(reason)
        self._scratch = tempfile.TemporaryDirectory(prefix="rr-install-deps-")
        self.addCleanup(self._scratch.cleanup)
        self.scratch = pathlib.Path(self._scratch.name)
        (self.scratch / "scripts").mkdir()
        shutil.copy(SCRIPT, self.scratch / "scripts")
        (self.scratch / "fakes").mkdir()
        for name, text in FAKES.items():
            path = self.scratch / "fakes" / name
            path.write_text(text)
            path.chmod(0o755)
        self.state = self.scratch / "state"
        self.calls = self.scratch / "calls"
        self.run_folder = self.scratch / "run"
        self.run_folder.mkdir(mode=0o755)
        self.elsewhere = self.scratch / "elsewhere"
        self.elsewhere.mkdir()

    def install(self, os_release=TRIXIE, *args, env=None):
        """The script's status and outputs, run over this case's os-release, /run and fakes."""
        self.state.touch()
        self.calls.touch()
        release = self.scratch / "os-release"
        release.write_text(os_release)
        environment = dict(os.environ, PATH=f"{self.scratch / 'fakes'}:{os.environ['PATH']}",
                           STATE=str(self.state), CALLS=str(self.calls), **(env or {}))
        # The script and what it is handed are arguments of the shell, never its code.
        completed = subprocess.run(
            ["unshare", "--mount", "--propagation", "private", "sh", "-c",
             'mount --bind "$1" /etc/os-release && mount --bind "$2" /run && shift 2 && exec "$@"',
             "sh", str(release), str(self.run_folder), str(self.scratch / "scripts" / "install-deps.sh"), *args],
            stdin=subprocess.DEVNULL, capture_output=True, text=True, env=environment, timeout=TIMEOUT)
        return completed.returncode, completed.stdout, completed.stderr

    def test_package_names_of_the_release(self):
        fuzz_14 = "clang-14\nlibfuzzer-14-dev\nlibclang-rt-14-dev\n"
        fuzz_19 = "clang-19\nlibfuzzer-19-dev\nlibclang-rt-19-dev\n"
        unknown = ("install-deps.sh: this machine's release ({}) is not one known here (bookworm trixie); "
                   "trying trixie's package names\n")
        cases = [  # name, os-release, the fuzz packages printed, what is said
            ("Debian 12", BOOKWORM, fuzz_14, ""),
            ("Debian 13", TRIXIE, fuzz_19, ""),
            ("a version number alone", 'VERSION_ID="12"\n', fuzz_14, ""),
            ("a later release", 'VERSION_ID="14"\nVERSION_CODENAME=forky\n', fuzz_19, unknown.format("forky")),
            ("no release named", 'PRETTY_NAME="Debian GNU/Linux trixie/sid"\n', fuzz_19,
             unknown.format("none named in /etc/os-release")),
        ]
        for name, os_release, fuzz, said in cases:
            with self.subTest(name):
                status, output, error = self.install(os_release, "--print", "--fuzz")
                self.assertEqual((status, error), (0, said))
                self.assertTrue(output.endswith("nlohmann-json3-dev\n" + fuzz), output)

    def test_what_stands_at_the_lock_never_stops_the_install(self):
        lock = self.run_folder / LOCK_NAME
        target = self.elsewhere / "target"
        nobody = 65534

        def fifo():
            os.mkfifo(lock)
            os.chown(lock, nobody, nobody)

        def link():
            lock.symlink_to(target)
            os.chown(lock, nobody, nobody, follow_symlinks=False)

        def others_file():
            lock.touch()
            os.chown(lock, nobody, nobody)

        cases = [  # name, mode of /run, what is planted at the lock, what is said
            ("nothing", 0o755, None, None),
            ("another user's FIFO", 0o755, fifo, f"not locking: /run/{LOCK_NAME} is not a regular file of this user's"),
            ("another user's link", 0o755, link, f"not locking: /run/{LOCK_NAME} is a link or cannot be opened"),
            ("another user's file", 0o755, others_file,
             f"not locking: /run/{LOCK_NAME} is not a regular file of this user's"),
            ("a link in a sticky folder that everyone may write to", 0o1777, link,
             "not locking: /run is not a folder of this user's that only it may write to"),
            ("a FIFO in a sticky folder that everyone may write to", 0o1777, fifo,
             "not locking: /run is not a folder of this user's that only it may write to"),
        ]
        for name, mode, plant, said in cases:
            with self.subTest(name):
                for path in (lock, target, self.state, self.calls):
                    path.unlink(missing_ok=True)
                self.run_folder.chmod(mode)
                if plant:
                    plant()
                status, output, error = self.install()
                self.assertEqual((status, output), (0, ""), error)
                self.assertFalse(target.exists() or target.is_symlink())
                self.assertIn("install -y --no-install-recommends g++ cmake", self.calls.read_text())
                self.assertIn("ii nlohmann-json3-dev\n", self.state.read_text())
                said_lines = [line for line in error.splitlines() if "not locking" in line]
                self.assertEqual(said_lines, [f"install-deps.sh: {said}"] if said else [])
                if plant is None:
                    self.assertTrue(lock.is_file() and not lock.is_symlink())
                    self.assertEqual(lock.stat().st_uid, os.geteuid())

    def test_a_failed_install_takes_back_what_it_added(self):
        self.state.write_text("ii g++\nii cmake\nrc old-config\n")
        status, output, error = self.install(env={"FAKE_STATUS": "iU"})
        self.assertEqual((status, output), (1, ""))
        self.assertIn("the 6 packages that it had added are removed again", error)
        self.assertEqual(self.state.read_text(), "ii g++\nii cmake\nrc old-config\n")
        calls = self.calls.read_text().splitlines()
        self.assertIn("dpkg --purge --force-depends --force-remove-protected libcurl4-openssl-dev libsecp256k1-dev "
                      "libssl-dev ninja-build nlohmann-json3-dev pkg-config", calls)
        self.assertEqual(calls[-2:], ["dpkg --configure -a",
                                      "apt-get -o DPkg::Lock::Timeout=600 install -f -y --no-install-recommends"])


if __name__ == "__main__":
    unittest.main()
