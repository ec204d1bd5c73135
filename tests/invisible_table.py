"""The table of invisible code points that console_text escapes
(src/base/invisible_ranges.h) is what scripts/generate_invisible_table.py makes of
the Unicode Character Database, and the script reads that database as it should.
Where the machine's data is of the table's Unicode version, the two are compared
byte for byte; where it is older, the table must hold every code point that the
older data marks invisible, and add only code points that the older data leaves
unassigned (what a later version assigned)."""
import os
import pathlib
import re
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(os.environ.get("RR_SOURCE_DIR", pathlib.Path(__file__).resolve().parent.parent))
SCRIPT = ROOT / "scripts" / "generate_invisible_table.py"
COMMITTED = ROOT / "src" / "base" / "invisible_ranges.h"
DATA_FOLDER = pathlib.Path("/usr/share/unicode")


def generate(data_folder):
    """The script's table for `data_folder`, or its failure report."""
    completed = subprocess.run([sys.executable, SCRIPT, "--data-folder", data_folder, "--output", "-"],
                               capture_output=True, text=True, timeout=120)
    if completed.returncode != 0:
        raise AssertionError(f"{SCRIPT.name} failed: {completed.stderr}")
    return completed.stdout


def table_version(table):
    """The Unicode version that a generated table names, as a tuple of numbers."""
    match = re.search(r"^// Generated from the Unicode (\d+)\.(\d+)\.(\d+) Character Database", table, re.M)
    if not match:
        raise AssertionError("the table names no Unicode version")
    return tuple(map(int, match.groups()))


def table_code_points(table):
    """Every code point in the ranges of a generated table."""
    code_points = set()
    for first, last in re.findall(r"^    \{0x([0-9A-F]+), 0x([0-9A-F]+)\},", table, re.M):
        code_points.update(range(int(first, 16), int(last, 16) + 1))
    return code_points


def assigned_code_points(data_folder):
    """The code points that UnicodeData.txt in `data_folder` assigns, its First/Last ranges included."""
    code_points = set()
    first = None
    for line in pathlib.Path(data_folder, "UnicodeData.txt").read_text(encoding="utf-8").splitlines():
        fields = line.split(";")
        code_point = int(fields[0], 16)
        if fields[1].endswith(", First>"):
            first = code_point
        elif fields[1].endswith(", Last>"):
            code_points.update(range(first, code_point + 1))
        else:
            code_points.add(code_point)
    return code_points


def differences_from_older_data(table, data_folder):
    """What is wrong with `table` against the older database in `data_folder`: code
    points that the older data marks invisible and the table leaves out, and code
    points that the table adds although the older data assigns them otherwise."""
    older = table_code_points(generate(data_folder))
    shown = table_code_points(table)
    problems = [f"U+{code_point:04X} is invisible in the older data but not in the table"
                for code_point in sorted(older - shown)]
    problems += [f"U+{code_point:04X} is in the table but assigned and visible in the older data"
                 for code_point in sorted((shown - older) & assigned_code_points(data_folder))]
    return problems


class CommittedTable(unittest.TestCase):
    def test_holds_against_the_installed_unicode_data(self):
        if not (DATA_FOLDER / "DerivedCoreProperties.txt").is_file():
            self.skipTest(f"no Unicode Character Database in {DATA_FOLDER} (Debian's unicode-data package)")
        committed = COMMITTED.read_text()
        installed = generate(DATA_FOLDER)
        regenerate = "run python3 scripts/generate_invisible_table.py"
        if table_version(installed) == table_version(committed):
            self.assertEqual(committed, installed,
                             f"{COMMITTED.relative_to(ROOT)} is not what the installed data gives: {regenerate}")
        else:
            self.assertLess(table_version(installed), table_version(committed),
                            f"the installed data is newer than {COMMITTED.relative_to(ROOT)}: {regenerate}")
            self.assertEqual(differences_from_older_data(committed, DATA_FOLDER), [])


class Generator(unittest.TestCase):
    """The script on a small made-up database whose answer is known."""

    DERIVED = """# DerivedCoreProperties-99.1.0.txt
# a comment line
00AD          ; Default_Ignorable_Code_Point # Cf       SOFT HYPHEN
180B..180D    ; Default_Ignorable_Code_Point # Mn   [3] MONGOLIAN FREE VARIATION SELECTOR ONE..THREE
180E          ; Default_Ignorable_Code_Point # Cf       MONGOLIAN VOWEL SEPARATOR
2065          ; Default_Ignorable_Code_Point # Cn       <reserved-2065>
FE00..FE0F    ; Default_Ignorable_Code_Point # Mn  [16] VARIATION SELECTOR-1..VARIATION SELECTOR-16
E0000         ; Default_Ignorable_Code_Point # Cn       <reserved-E0000>
E0001         ; Default_Ignorable_Code_Point # Cf       LANGUAGE TAG
0041..005A    ; Uppercase # L&  [26] LATIN CAPITAL LETTER A..LATIN CAPITAL LETTER Z
"""
    PROP_LIST = """# PropList-99.1.0.txt
180B..180D    ; Variation_Selector # Mn   [3] MONGOLIAN FREE VARIATION SELECTOR ONE..THREE
FE00..FE0F    ; Variation_Selector # Mn  [16] VARIATION SELECTOR-1..VARIATION SELECTOR-16
2028          ; White_Space # Zl       LINE SEPARATOR
"""
    UNICODE_DATA = """0041;LATIN CAPITAL LETTER A;Lu;0;L;;;;;N;;;;0061;
00AD;SOFT HYPHEN;Cf;0;BN;;;;;N;;;;;
0600;ARABIC NUMBER SIGN;Cf;0;AN;;;;;N;;;;;
0601;ARABIC SIGN SANAH;Cf;0;AN;;;;;N;;;;;
180E;MONGOLIAN VOWEL SEPARATOR;Cf;0;BN;;;;;N;;;;;
2028;LINE SEPARATOR;Zl;0;WS;;;;;N;;;;;
2029;PARAGRAPH SEPARATOR;Zp;0;B;;;;;N;;;;;
202A;LEFT-TO-RIGHT EMBEDDING;Cf;0;LRE;;;;;N;;;;;
2064;INVISIBLE PLUS;Cf;0;BN;;;;;N;;;;;
2066;LEFT-TO-RIGHT ISOLATE;Cf;0;LRI;;;;;N;;;;;
FE0F;VARIATION SELECTOR-16;Mn;0;NSM;;;;;N;;;;;
FFF9;<Format Test, First>;Cf;0;ON;;;;;N;;;;;
FFFB;<Format Test, Last>;Cf;0;ON;;;;;N;;;;;
E0001;LANGUAGE TAG;Cf;0;BN;;;;;N;;;;;
"""

    def write_database(self, folder):
        for name, text in (("DerivedCoreProperties.txt", self.DERIVED), ("PropList.txt", self.PROP_LIST),
                           ("UnicodeData.txt", self.UNICODE_DATA)):
            pathlib.Path(folder, name).write_text(text)

    def test_ranges_of_a_made_up_database(self):
        with tempfile.TemporaryDirectory(prefix="rr-unicode-") as folder:
            self.write_database(folder)
            table = generate(folder)
        self.assertIn("// Generated from the Unicode 99.1.0 Character Database", table)
        self.assertIn("//   python3 scripts/generate_invisible_table.py\n", table)
        rows = [line.strip() for line in table.splitlines() if line.startswith("    {0x")]
        # The comments start in one column, two spaces after the widest range.
        self.assertEqual(rows, [
            "{0x00AD, 0x00AD},    // SOFT HYPHEN",
            "{0x0600, 0x0601},    // ARABIC NUMBER SIGN .. ARABIC SIGN SANAH",
            "{0x180E, 0x180E},    // MONGOLIAN VOWEL SEPARATOR",  # the variation selectors before it left out
            "{0x2028, 0x202A},    // LINE SEPARATOR .. LEFT-TO-RIGHT EMBEDDING",
            "{0x2064, 0x2066},    // INVISIBLE PLUS .. LEFT-TO-RIGHT ISOLATE (and unassigned)",
            "{0xFFF9, 0xFFFB},    // Format Test",  # a range of UnicodeData.txt
            "{0xE0000, 0xE0001},  // LANGUAGE TAG (and unassigned)",
        ])
        self.assertIn("std::array<CodePointRange, 7> kInvisibleRanges", table)

    def test_a_newer_table_against_older_data(self):
        cases = [  # name, (text of the older data's table, text of the newer table there), what is wrong
            ("the same ranges", ("", ""), []),
            ("a code point that the older data leaves unassigned", ("{0x0600, 0x0601},", "{0x0600, 0x0602},"), []),
            ("a range left out", ("    {0x00AD, 0x00AD},    // SOFT HYPHEN\n", ""),
             ["U+00AD is invisible in the older data but not in the table"]),
            ("a code point that the older data assigns",
             ("    {0x00AD, 0x00AD},", "    {0x0041, 0x0041},\n    {0x00AD, 0x00AD},"),
             ["U+0041 is in the table but assigned and visible in the older data"]),
        ]
        with tempfile.TemporaryDirectory(prefix="rr-unicode-") as folder:
            self.write_database(folder)
            older = generate(folder)
            for name, (row, newer_row), expected in cases:
                with self.subTest(name):
                    newer = older.replace("Unicode 99.1.0", "Unicode 99.2.0").replace(row, newer_row)
                    self.assertEqual(table_version(newer), (99, 2, 0))
                    self.assertEqual(differences_from_older_data(newer, folder), expected)

    def test_refuses_files_of_different_versions(self):
        with tempfile.TemporaryDirectory(prefix="rr-unicode-") as folder:
            pathlib.Path(folder, "DerivedCoreProperties.txt").write_text(self.DERIVED)
            pathlib.Path(folder, "PropList.txt").write_text(self.PROP_LIST.replace("99.1.0", "99.0.0"))
            pathlib.Path(folder, "UnicodeData.txt").write_text(self.UNICODE_DATA)
            with self.assertRaisesRegex(AssertionError, "different Unicode versions"):
                generate(folder)


if __name__ == "__main__":
    unittest.main()
