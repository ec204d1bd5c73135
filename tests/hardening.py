"""The release binary carries Debian's hardening, as read back from the binary itself:
a position-independent executable with read-only relocations bound at start,
a stack that cannot execute, stack protector and fortified library calls in use,
and every unit compiled with stack clash and control-flow protection (in the form of
the binary's processor), with no build folder's path anywhere in it."""

import os
import re
import subprocess
import unittest

from support import RUN_TIMEOUT

BINARY = os.environ["RR_BUILT_BINARY"]  # the binary itself, even where the tests run it under emulation
CONTROL_FLOW_PROTECTION = {"X86-64": "-fcf-protection=full", "AArch64": "-mbranch-protection=standard"}


def readelf(*options):
    completed = subprocess.run(["readelf", "--wide", *options, BINARY], capture_output=True,
                               stdin=subprocess.DEVNULL, timeout=RUN_TIMEOUT, check=True)
    return completed.stdout.decode()


class Hardening(unittest.TestCase):
    def test_position_independent_executable(self):
        self.assertIn("DYN (Position-Independent Executable file)", readelf("--file-header"))
        self.assertRegex(readelf("--dynamic"), r"\(FLAGS_1\)\s+Flags:.*\bPIE\b")

    def test_full_relro(self):
        self.assertRegex(readelf("--program-headers"), r"(?m)^\s*GNU_RELRO\s")
        self.assertRegex(readelf("--dynamic"), r"\(FLAGS\)\s+.*\bBIND_NOW\b|\(FLAGS_1\)\s+Flags:.*\bNOW\b")

    def test_stack_is_not_executable(self):
        stack = re.search(r"(?m)^\s*GNU_STACK\s.*$", readelf("--program-headers"))
        self.assertIsNotNone(stack)
        flags = "".join(stack.group(0).split()[6:-1])  # between the sizes and the alignment
        self.assertEqual(flags, "RW")

    def test_stack_protector_and_fortified_calls(self):
        symbols = set(re.findall(r"\b(__\w+)@", readelf("--dyn-syms")))
        self.assertIn("__stack_chk_fail", symbols)
        self.assertTrue({name for name in symbols if name.endswith("_chk") and name != "__stack_chk_fail"},
                        "no fortified library call (_FORTIFY_SOURCE)")

    def test_every_unit_compiled_with_stack_clash_and_control_flow_protection(self):
        machine = re.search(r"Machine:\s+(.*)", readelf("--file-header")).group(1).split()[-1]
        recorded = [line for line in readelf("--string-dump=.GCC.command.line").splitlines() if "GNU C" in line]
        self.assertTrue(recorded, "no compile flags recorded")
        for flags in recorded:
            with self.subTest(flags=flags):
                for flag in ("-fstack-protector-strong", "-fstack-clash-protection", CONTROL_FLOW_PROTECTION[machine]):
                    self.assertIn(f" {flag}", flags)

    def test_no_build_path_anywhere(self):
        with open(BINARY, "rb") as binary:
            contents = binary.read()
        for folder in (os.path.dirname(BINARY), os.path.dirname(os.path.dirname(os.path.abspath(__file__)))):
            with self.subTest(folder=folder):
                self.assertNotIn(folder.encode(), contents)
