"""Every C++ file under src/, tests/ and fuzz/ is formatted as .clang-format says; a
file that is not is named, with the command that formats it. The release's own
clang-format runs (14 on Debian 12, 19 on 13): the code keeps to forms that both
format alike (`struct stat status = {};`, no one-line blocks)."""
import os
import pathlib
import shutil
import subprocess
import tempfile
import unittest

ROOT = pathlib.Path(os.environ.get("RR_SOURCE_DIR", pathlib.Path(__file__).resolve().parent.parent))
FOLDERS = ("src", "tests", "fuzz")
CLANG_FORMAT = "clang-format"
RUN_TIMEOUT = 300


def cpp_files():
    return sorted(path for folder in FOLDERS for path in (ROOT / folder).rglob("*")
                  if path.suffix in (".h", ".cpp") and path.is_file())


def unformatted(paths):
    """The files of `paths` that clang-format would change, as it names them."""
    completed = subprocess.run(
        [CLANG_FORMAT, "--dry-run", "--Werror", f"--style=file:{ROOT / '.clang-format'}", *map(str, paths)],
        capture_output=True, text=True, timeout=RUN_TIMEOUT)
    named = {line.split(":", 1)[0] for line in completed.stderr.splitlines() if ": error: " in line}
    return sorted(named), completed.returncode


class Formatting(unittest.TestCase):
    def setUp(self):
        if shutil.which(CLANG_FORMAT) is None:
            self.skipTest(f"{CLANG_FORMAT} is not installed (Debian package clang-format)")

    def test_every_cpp_file_is_formatted(self):
        named, status = unformatted(cpp_files())
        files = [str(pathlib.Path(name).relative_to(ROOT)) for name in named]
        self.assertEqual(files, [], "not formatted; from the repository's root, run:\n  clang-format -i "
                         + " ".join(files))
        self.assertEqual(status, 0)

    def test_an_unformatted_file_is_named(self):
        with tempfile.TemporaryDirectory() as scratch:
            probe = pathlib.Path(scratch) / "probe.cpp"
            probe.write_text("int  main( ){return 0;}\n")
            named, status = unformatted([probe])
        self.assertEqual(named, [str(probe)])
        self.assertNotEqual(status, 0)


if __name__ == "__main__":
    unittest.main()
