"""Differential test of the wallet jobs against ethers v6, an independent implementation.

ethers is installed into a scratch folder by the ethers_install test (install_ethers.sh),
whose path comes in $RR_ETHERS_DIR."""

import json
import os
import random
import re
import subprocess

from support import clean_environment
from wallet_support import WalletCreationTestCase

ETHERS_DIR = os.environ["RR_ETHERS_DIR"]
ORACLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ethers_oracle.js")
PHRASES_PER_LENGTH = 8
WALLETS = 5
WHITE_SPACE = [" ", "  ", "\t", "\n", "\r\n", "\u00a0", "\u2003", "\u3000", "\u205f", "\u0085"]
REPORT_ADDRESS = re.compile(rb"Your account address: (0x[0-9a-fA-F]{40})\n")
REPORT_PHRASE = re.compile(rb"Your recovery phrase: ([a-z ]+)\n")


def ethers(request, home):
    """ethers' answer to `request`, run with `home` as HOME."""
    completed = subprocess.run(["node", ORACLE], input=json.dumps(request).encode(), capture_output=True,
                               env=clean_environment(home, NODE_PATH=os.path.join(ETHERS_DIR, "node_modules")),
                               timeout=120, check=True)
    return json.loads(completed.stdout)


class AgainstEthers(WalletCreationTestCase):
    def test_random_phrases_of_every_length_give_the_same_key(self):
        accounts = ethers({"generate": PHRASES_PER_LENGTH}, self.scratch)
        self.assertEqual(sorted({len(a["phrase"].split()) for a in accounts}), [12, 15, 18, 21, 24])
        spacing = random.Random(7)
        for account in accounts:
            words = account["phrase"].split(" ")
            phrase = "".join(spacing.choice(WHITE_SPACE) + word for word in words) + spacing.choice(WHITE_SPACE)
            with self.subTest(phrase=account["phrase"]):
                self.assertOutcome(self.run_program(["--phrase=" + phrase]), 0,
                                   stdout=account["key"].encode() + b"\n")

    def test_new_wallets_have_the_key_and_address_of_their_phrase(self):
        created = []
        for i in range(WALLETS):
            key_path = os.path.join(self.scratch, "wallet-%d.key" % i)
            result = self.create(key_path)
            self.assertEqual(result.status, 0, result.stderr)
            address = REPORT_ADDRESS.search(result.stdout)
            phrase = REPORT_PHRASE.search(result.stdout)
            self.assertTrue(address and phrase, result.stdout)
            with open(key_path, "rb") as key_file:
                created.append((phrase.group(1).decode(), address.group(1).decode(), key_file.read()))
        accounts = ethers({"derive": [phrase for phrase, _, _ in created]}, self.scratch)
        for (phrase, address, key_file), account in zip(created, accounts):
            with self.subTest(phrase=phrase):
                self.assertEqual(address, account["address"])
                self.assertEqual(key_file, account["key"].encode() + b"\n")
