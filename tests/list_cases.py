"""Writes the ids of the test cases of a test module to a file, one a line, for the
per-case CTest entries (unittest_cases.cmake); the build runs it. A module that cannot
be loaded is listed as itself, after the loader's report on standard error, so that its
one entry shows what went wrong when it runs."""

import sys
import unittest


def case_ids(suite):
    for test in suite:
        if isinstance(test, unittest.TestSuite):
            yield from case_ids(test)
        else:
            yield test.id()


module, output = sys.argv[1:3]
loader = unittest.TestLoader()
cases = loader.loadTestsFromName(module)
if loader.errors:
    print("\n".join(loader.errors), file=sys.stderr)
    ids = [module]
else:
    ids = list(case_ids(cases))
with open(output, "w", encoding="utf-8") as listing:
    listing.write("".join(case + "\n" for case in ids))
