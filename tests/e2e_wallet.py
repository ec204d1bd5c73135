"""The wallet jobs as the user meets them: --phrase, and --create-wallet with --drop-code."""

import os
import stat

from support import ProgramTestCase
from wallet_support import (CHECKSUM_MESSAGE, KEY_TEXT, REPORT, TEST_JUNK, TEST_JUNK_KEY, WalletCreationTestCase,
                            activation_lines)

ABANDON_ABOUT = "abandon " * 11 + "about"
ABANDON_ABOUT_KEY = b"0x1ab42cc412b618bdea3a599e3c9bae199ebf030895b039e9db1e30dafb12b727\n"

COUNT_MESSAGE = "Recovery phrase has an invalid word count: {}. Word count must be 12, 15, 18, 21, or 24\n"
UNKNOWN_MESSAGE = "Recovery phrase contains an unknown word {} - '{}'\n"


class PhraseJob(ProgramTestCase):
    def test_known_phrases_print_their_keys(self):
        for phrase, key in ((TEST_JUNK, TEST_JUNK_KEY), (ABANDON_ABOUT, ABANDON_ABOUT_KEY)):
            with self.subTest(phrase=phrase):
                self.assertOutcome(self.run_program(["--phrase", phrase]), 0, stdout=key)

    def test_spacing_does_not_change_the_key(self):
        words = TEST_JUNK.split()
        variants = [
            "  " + TEST_JUNK + "\n",
            "\t".join(words),
            "\r\n".join(words),
            "\u00a0".join(words),
            "\u3000" + "\u2003  ".join(words) + "\u2029",
            "\x0b\x0c".join(words) + "\u0085",
            "\u1680\u200a\u2028\u202f\u205f".join(words),
        ]
        for phrase in variants:
            with self.subTest(phrase=phrase):
                self.assertOutcome(self.run_program(["--phrase=" + phrase]), 0, stdout=TEST_JUNK_KEY)

    def test_other_options_are_ignored(self):
        result = self.run_program(["--create-wallet", "key", "--drop-code", "CODE", "--phrase", TEST_JUNK,
                                   "--hf-repo", "a/b", "--hf-model-name", "m.gguf"])
        self.assertOutcome(result, 0, stdout=TEST_JUNK_KEY)
        self.assertFalse(os.path.exists(os.path.join(self.scratch, "key")))

    def test_unusable_phrases_get_their_message_and_status_1(self):
        abandon = ["abandon"] * 12
        # The checks' edge cases are in the unit tables of src/wallet/mnemonic_test.cpp.
        cases = [
            (" \t\n\u00a0\u3000", COUNT_MESSAGE.format(0)),
            (" ".join(abandon[:11]), COUNT_MESSAGE.format(11)),
            ("xx yy " + " ".join(abandon[:11]), COUNT_MESSAGE.format(13)),  # counted before any look-up
            (" ".join(abandon * 2 + ["about"]), COUNT_MESSAGE.format(25)),
            ("x " * 50000, COUNT_MESSAGE.format(50000)),
            ("Test" + TEST_JUNK[4:], UNKNOWN_MESSAGE.format(1, "Test")),
            (TEST_JUNK.replace("junk", "jun"), UNKNOWN_MESSAGE.format(12, "jun")),
            ("abandon abandon abandonn zoo Zoo" + " abandon" * 7, UNKNOWN_MESSAGE.format(3, "abandonn")),
            ("abandon\u00a0abandon 'quoted' " + " ".join(abandon[:9]), UNKNOWN_MESSAGE.format(3, "'quoted'")),
            ("abandon abandon caf\u00e9 " + " ".join(abandon[:9]), UNKNOWN_MESSAGE.format(3, "caf\u00e9")),
            ("a\u200bb " + " ".join(abandon[:11]), UNKNOWN_MESSAGE.format(1, "a\u200bb")),
            (TEST_JUNK.replace("junk", "zoo"), CHECKSUM_MESSAGE),
        ]
        for phrase, message in cases:
            with self.subTest(phrase=phrase[:80]):
                expected = message if isinstance(message, bytes) else message.encode()
                self.assertOutcome(self.run_program(["--phrase=" + phrase]), 1, stderr=expected)


class WalletCreation(WalletCreationTestCase):
    """Wallet creation and the activation of the code for the new address that follows it."""

    def assertWalletCreated(self, result, key_path, shown_path):
        self.assertEqual((result.status, result.stderr), (0, b""))
        report = REPORT.match(result.stdout)
        self.assertIsNotNone(report, result.stdout)
        address, phrase, quoted = report.groups()
        self.assertEqual(quoted, shown_path)
        self.assertEqual(result.stdout[report.end():], activation_lines(address))
        self.assertEqual(self.drop_service.requests[-1].path.rsplit("/", 2)[-2:], ["CODE", address.decode()])
        with open(key_path, "rb") as key_file:
            key = key_file.read()
        self.assertRegex(key, KEY_TEXT)
        self.assertEqual(len(key), 67)
        self.assertEqual(stat.S_IMODE(os.stat(key_path).st_mode), 0o600)
        self.assertOutcome(self.run_program(["--phrase", phrase.decode()]), 0, stdout=key)
        return address, phrase, key

    def test_wallet_is_created_with_its_key_file_and_report(self):
        first = self.assertWalletCreated(self.create("node.key"), os.path.join(self.scratch, "node.key"),
                                         b'"node.key"')
        second_path = os.path.join(self.scratch, "other.key")
        second = self.assertWalletCreated(self.create(second_path), second_path, b'"' + second_path.encode() + b'"')
        for first_part, second_part in zip(first, second):
            self.assertNotEqual(first_part, second_part)

    def test_a_permissive_umask_does_not_loosen_the_key_file(self):
        # What the key file's mode is under every umask is the table of
        # src/wallet/key_file_test.cpp; here the run's own umask reaches it.
        self.assertWalletCreated(self.create("node.key", preexec_fn=lambda: os.umask(0)),
                                 os.path.join(self.scratch, "node.key"), b'"node.key"')

    def test_path_with_quotes_is_escaped_in_the_report_only(self):
        name = "my \"node\" key's\tfile"
        self.assertWalletCreated(self.create(name), os.path.join(self.scratch, name),
                                 b'"my \\"node\\" key\\\'s\\tfile"')
        missing = os.path.join("no \"such\"", "key")
        self.assertOutcome(self.create(missing), 1,
                           stderr=b"Couldn't create " + missing.encode() + b": No such file or directory (os error 2)\n")

    def test_unusable_paths_fail_before_anything_is_printed(self):
        # Which paths the key file refuses, and with which error, is the table of
        # src/wallet/key_file_test.cpp.
        self.assertOutcome(self.create("missing/node.key"), 1,
                           stderr=b"Couldn't create missing/node.key: No such file or directory (os error 2)\n")
        # Creating files under /sys is refused even to root (the text depends on the mount).
        result = self.create("/sys/rr-node.key")
        self.assertEqual((result.status, result.stdout), (1, b""))
        self.assertTrue(result.stderr.startswith(b"Couldn't create /sys/rr-node.key: "), result.stderr)
        self.assertEqual(os.listdir(self.scratch), [])
        self.assertEqual(self.drop_service.requests, [])

