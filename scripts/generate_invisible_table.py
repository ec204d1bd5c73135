#!/usr/bin/env python3
"""Writes src/base/invisible_ranges.h, the code points that console_text shows as
escapes besides the controls, from the Unicode Character Database: every
Default_Ignorable_Code_Point (DerivedCoreProperties.txt), every format character
(General_Category Cf) and the line and paragraph separators (Zl, Zp; UnicodeData.txt),
less the variation selectors (Variation_Selector, PropList.txt), which only pick the
form of the character before them (an emoji with U+FE0F). The ranges are sorted and
merged, adjacent ones included.

The data is Debian's unicode-data package (/usr/share/unicode), a developer tool: the
generated file is committed, so a build needs neither this script nor the package.

    python3 scripts/generate_invisible_table.py [--data-folder FOLDER] [--output FILE]

--output - writes the table to standard output (tests/invisible_table.py compares it
with the committed file)."""

import argparse
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
DEFAULT_DATA_FOLDER = pathlib.Path("/usr/share/unicode")
DEFAULT_OUTPUT = ROOT / "src" / "base" / "invisible_ranges.h"
SHOWN_CATEGORIES = ("Cf", "Zl", "Zp")
COMMAND = "python3 scripts/generate_invisible_table.py"


def version_of(path):
    """The Unicode version in the first line of a derived data file
    ("# DerivedCoreProperties-15.0.0.txt")."""
    with open(path, encoding="utf-8") as data:
        match = re.fullmatch(r"# [A-Za-z]+-(\d+\.\d+\.\d+)\.txt", data.readline().strip())
    if not match:
        sys.exit(f"{path}: no Unicode version in its first line")
    return match.group(1)


def property_code_points(path, name):
    """The code points that a property file (`XXXX..YYYY ; Name # ...`) gives `name`."""
    code_points = set()
    with open(path, encoding="utf-8") as data:
        for line in data:
            fields = [field.strip() for field in line.split("#", 1)[0].split(";")]
            if len(fields) < 2 or fields[1] != name:
                continue
            first, _, last = fields[0].partition("..")
            code_points.update(range(int(first, 16), int(last or first, 16) + 1))
    return code_points


def unicode_data(path):
    """Name and general category of each assigned code point of UnicodeData.txt; a
    range given as `<Name, First>` and `<Name, Last>` lines stands for all of its code
    points."""
    entries = {}
    first = None
    with open(path, encoding="utf-8") as data:
        for line in data:
            fields = line.split(";")
            code_point, name, category = int(fields[0], 16), fields[1], fields[2]
            if name.endswith(", First>"):
                first = code_point
                continue
            if name.endswith(", Last>"):
                for each in range(first, code_point + 1):
                    entries[each] = (name[1:-len(", Last>")], category)
                continue
            entries[code_point] = (name, category)
    return entries


def merged_ranges(code_points):
    """Sorted (first, last) pairs covering `code_points`, adjacent runs joined."""
    ranges = []
    for code_point in sorted(code_points):
        if ranges and ranges[-1][1] + 1 == code_point:
            ranges[-1][1] = code_point
        else:
            ranges.append([code_point, code_point])
    return [tuple(pair) for pair in ranges]


def table_text(data_folder):
    """The generated header for the data in `data_folder`."""
    data_folder = pathlib.Path(data_folder)
    derived = data_folder / "DerivedCoreProperties.txt"
    prop_list = data_folder / "PropList.txt"
    version = version_of(derived)
    if version_of(prop_list) != version:
        sys.exit(f"{derived} and {prop_list} are of different Unicode versions")
    entries = unicode_data(data_folder / "UnicodeData.txt")
    shown = property_code_points(derived, "Default_Ignorable_Code_Point")
    shown |= {code_point for code_point, (_, category) in entries.items() if category in SHOWN_CATEGORIES}
    shown -= property_code_points(prop_list, "Variation_Selector")
    ranges = merged_ranges(shown)

    cells = []
    for first, last in ranges:
        assigned = [entries[code_point][0] for code_point in range(first, last + 1) if code_point in entries]
        names = " .. ".join(dict.fromkeys([assigned[0], assigned[-1]])) if assigned else ""
        if len(assigned) < last - first + 1:
            names += " (and unassigned)" if names else "unassigned"
        cells.append((f"{{0x{first:04X}, 0x{last:04X}}},", names))
    # The comments start in one column, two spaces after the widest range, as
    # clang-format aligns them.
    width = max(len(cell) for cell, _ in cells)
    rows = [f"    {cell.ljust(width)}  // {names}\n" for cell, names in cells]
    return (
        "#pragma once\n"
        f"// Generated from the Unicode {version} Character Database by scripts/generate_invisible_table.py;\n"
        "// do not edit. Regenerate (Debian's unicode-data package installed) with\n"
        f"//   {COMMAND}\n"
        "\n"
        "#include <array>\n"
        "\n"
        "namespace rr::base {\n"
        "\n"
        "struct CodePointRange {\n"
        "  char32_t first;\n"
        "  char32_t last;\n"
        "};\n"
        "\n"
        f"/// The code points that show nothing themselves in Unicode {version}: every\n"
        "/// Default_Ignorable_Code_Point, every format character (Cf) and the line and\n"
        "/// paragraph separators (Zl, Zp), less the variation selectors. Sorted, and no two\n"
        "/// ranges touch.\n"
        f"inline constexpr std::array<CodePointRange, {len(ranges)}> kInvisibleRanges{{{{\n"
        + "".join(rows) +
        "}};\n"
        "\n"
        "}  // namespace rr::base\n"
    )


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--data-folder", default=DEFAULT_DATA_FOLDER, type=pathlib.Path,
                        help=f"the Unicode Character Database (default {DEFAULT_DATA_FOLDER})")
    parser.add_argument("--output", default=str(DEFAULT_OUTPUT),
                        help=f"the file to write, - for standard output (default {DEFAULT_OUTPUT.relative_to(ROOT)})")
    args = parser.parse_args()
    if not (args.data_folder / "DerivedCoreProperties.txt").is_file():
        sys.exit(f"{args.data_folder}: no Unicode Character Database here (apt-get install unicode-data)")
    text = table_text(args.data_folder)
    if args.output == "-":
        sys.stdout.write(text)
    else:
        pathlib.Path(args.output).write_text(text)


if __name__ == "__main__":
    main()
