"""Prints the ids of the test cases of a test module, one a line, for the per-case
CTest entries (unittest_cases.cmake). A module that cannot be loaded fails with the
loader's report, so that its one entry shows what went wrong."""

import sys
import unittest


def case_ids(suite):
    for test in suite:
        if isinstance(test, unittest.TestSuite):
            yield from case_ids(test)
        else:
            yield test.id()


loader = unittest.TestLoader()
cases = loader.loadTestsFromName(sys.argv[1])
if loader.errors:
    sys.exit("\n".join(loader.errors))
print("\n".join(case_ids(cases)))
