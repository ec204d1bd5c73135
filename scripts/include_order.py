#!/usr/bin/env python3
"""Checks, or with --fix rewrites, the #include block of every C++ source file.

The block holds, each group sorted and separated from the next by one blank line:
the file's own header (for x.cpp and x_test.cpp: "<folder>/x.h"), C system headers,
C++ standard headers, other libraries' headers, then project headers by their path
from src/. Prints each file whose block differs; exits with 1 when there is one and
--fix was not given.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SOURCE_GLOBS = ("src/**/*.cpp", "src/**/*.h", "fuzz/*.cpp", "fuzz/*.h", "tests/*.cpp")
LIBRARY_PREFIXES = ("curl/", "gmock/", "gtest/", "nlohmann/", "openssl/", "secp256k1")
INCLUDE = re.compile(r'#include ([<"])([^>"]+)[>"]')


def source_files():
    for pattern in SOURCE_GLOBS:
        yield from sorted(ROOT.glob(pattern))


def own_header(path):
    stem = path.stem.removesuffix("_test")
    if path.suffix != ".cpp" or path.parent.parent.name != "src":
        return None
    return f"{path.parent.name}/{stem}.h"


def group_of(include, path):
    bracket, name = INCLUDE.fullmatch(include).groups()
    if bracket == '"':
        return 0 if name == own_header(path) else 4
    if name.startswith(LIBRARY_PREFIXES):
        return 3
    return 1 if name.endswith(".h") else 2


def ordered_block(lines, path):
    groups = {}
    for line in lines:
        if line:
            groups.setdefault(group_of(line, path), []).append(line)
    blocks = ["\n".join(sorted(set(groups[key]))) for key in sorted(groups)]
    return "\n\n".join(blocks).split("\n")


def check(path, fix):
    lines = path.read_text().split("\n")
    positions = [i for i, line in enumerate(lines) if line.startswith("#include")]
    if not positions:
        return True
    first, last = positions[0], positions[-1]
    block = lines[first:last + 1]
    if any(line and not INCLUDE.fullmatch(line) for line in block):
        print(f"{path.relative_to(ROOT)}: something other than includes inside the include block")
        return False
    expected = ordered_block(block, path)
    if block == expected:
        return True
    print(path.relative_to(ROOT))
    if fix:
        path.write_text("\n".join(lines[:first] + expected + lines[last + 1:]))
    return False


def main():
    fix = sys.argv[1:] == ["--fix"]
    results = [check(path, fix) for path in source_files()]
    return 0 if fix or all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
