"""The source tree's rules: each folder of src/ includes only from itself and from
folders below it, test_support/ is seen by unit tests alone, and every include block
is in the one order that scripts/include_order.py describes."""
import os
import pathlib
import re
import subprocess
import sys
import unittest

ROOT = pathlib.Path(os.environ.get("RR_SOURCE_DIR", pathlib.Path(__file__).resolve().parent.parent))

# Folders of the same rank never include one another: the jobs (wallet, model,
# drop) stay apart, and only main sees them.
RANKS = {
    "base": 0,
    "cli": 1,
    "net": 1,
    "hub_http": 2,
    "progress": 2,
    "wallet": 3,
    "model": 3,
    "drop": 3,
    "main": 4,
}
# Helpers that only unit tests include: they may use any folder, and only a unit test
# (x_test.cpp) or another helper of theirs may include them.
TEST_SUPPORT = "test_support"
PROJECT_INCLUDE = re.compile(r'^#include "([a-z_]+)/[^"]+"', re.MULTILINE)


def forbidden_includes(folder, text, is_unit_test=False):
    """The folders that `text`, a file of `folder`, includes against the ranks."""
    def allowed(used):
        if used == TEST_SUPPORT:
            return is_unit_test or folder == TEST_SUPPORT
        return used == folder or folder == TEST_SUPPORT or (used in RANKS and RANKS[used] < RANKS[folder])
    return [used for used in PROJECT_INCLUDE.findall(text) if not allowed(used)]


class Layers(unittest.TestCase):
    def test_every_folder_is_ranked(self):
        folders = {path.name for path in (ROOT / "src").iterdir() if path.is_dir()}
        self.assertEqual(folders, set(RANKS) | {TEST_SUPPORT})

    def test_no_include_goes_up_or_sideways(self):
        offences = []
        for path in sorted((ROOT / "src").rglob("*")):
            if path.suffix not in (".h", ".cpp"):
                continue
            folder = path.relative_to(ROOT / "src").parts[0]
            for used in forbidden_includes(folder, path.read_text(), path.name.endswith("_test.cpp")):
                offences.append(f"{path.relative_to(ROOT)} includes from {used}/")
        self.assertEqual(offences, [])

    def test_the_rule_catches_upward_and_sideways_includes(self):
        cases = [
            ("base", '#include "cli/args.h"\n', ["cli"]),
            ("wallet", '#include "model/hub_client.h"\n', ["model"]),
            ("hub_http", '#include "progress/progress.h"\n', ["progress"]),
            ("model", '#include "hub_http/hub_http.h"\n#include "base/text.h"\n#include "model/x.h"\n', []),
            ("main", '#include "drop/activate_code.h"\n#include "wallet/wallet_jobs.h"\n', []),
        ]
        for folder, text, expected in cases:
            with self.subTest(folder=folder, text=text):
                self.assertEqual(forbidden_includes(folder, text), expected)

    def test_only_unit_tests_include_the_test_support(self):
        cases = [
            ("base", '#include "test_support/scratch_folder.h"\n', True, []),
            ("base", '#include "test_support/scratch_folder.h"\n', False, ["test_support"]),
            ("main", '#include "test_support/scratch_folder.h"\n', False, ["test_support"]),
            ("test_support", '#include "model/file_io.h"\n#include "test_support/scratch_folder.h"\n', False, []),
        ]
        for folder, text, is_unit_test, expected in cases:
            with self.subTest(folder=folder, is_unit_test=is_unit_test):
                self.assertEqual(forbidden_includes(folder, text, is_unit_test), expected)


class IncludeOrder(unittest.TestCase):
    def test_every_include_block_is_in_order(self):
        checked = subprocess.run([sys.executable, str(ROOT / "scripts/include_order.py")],
                                 capture_output=True, text=True, timeout=60)
        self.assertEqual((checked.returncode, checked.stdout), (0, ""))

    def test_a_mixed_block_is_grouped_and_sorted(self):
        sys.path.insert(0, str(ROOT / "scripts"))
        import include_order
        block = ['#include "net/url_text.h"', '#include <string>', '#include <curl/curl.h>',
                 '#include "model/part_file.h"', '#include <sys/stat.h>', '',
                 '#include "base/text.h"', '#include <fcntl.h>', '#include <array>']
        expected = ['#include "model/part_file.h"', '',
                    '#include <fcntl.h>', '#include <sys/stat.h>', '',
                    '#include <array>', '#include <string>', '',
                    '#include <curl/curl.h>', '',
                    '#include "base/text.h"', '#include "net/url_text.h"']
        for name, own_first in (("part_file.cpp", True), ("part_file_test.cpp", True), ("other.cpp", False)):
            with self.subTest(name=name):
                ordered = include_order.ordered_block(block, ROOT / "src/model" / name)
                want = expected if own_first else expected[2:-1] + ['#include "model/part_file.h"', expected[-1]]
                self.assertEqual(ordered, want)


if __name__ == "__main__":
    unittest.main()
