"""Helpers shared by the wallet jobs' end-to-end tests: a known phrase and its key, the
lines of the wallet report and of the activation that follows it, and a fixture with a
fake drop service that tops up every address."""

import re

from fake_drop import FakeDropService, reply
from support import BINARY, ProgramTestCase

TEST_JUNK = "test test test test test test test test test test test junk"
TEST_JUNK_KEY = b"0xac0974bec39a17e36ba4a6b4d238ff944bacb478cbed5efcae784d7bf4f2ff80\n"
CHECKSUM_MESSAGE = b"Invalid recovery phrase: the mnemonic has an invalid checksum\n"

REPORT = re.compile(
    rb"Your account address: (0x[0-9a-fA-F]{40})\n"
    rb"IMPORTANT: Please save your recovery phrase\n"
    rb"You will need it to restore your node if necessary\n"
    rb"Your recovery phrase: ([a-z]+(?: [a-z]+){11})\n"
    rb"Your private key stored at (.*)\n")
KEY_TEXT = re.compile(rb"0x[0-9a-f]{64}\n")


def topped_up(request):
    """The drop service's answer: the address it was sent, topped up."""
    address = request.path.rsplit("/", 1)[-1]
    return reply(200, '{"monad_drop_transaction":"0xm1","ririz77_drop_transaction":"0xd2","address":"%s"}' % address)


def activation_lines(address):
    return (b"Adding tokens...\nMonad Transaction: 0xm1\nD77 Transaction: 0xd2\n"
            b"Your address: " + address + b" has been topped up\n")


class WalletCreationTestCase(ProgramTestCase):
    """A test case with a fake drop service (self.drop_service) that tops up every address."""

    def setUp(self):
        super().setUp()
        self.drop_service = FakeDropService(topped_up)
        self.addCleanup(self.drop_service.close)

    def create(self, key_path, command_prefix=(), **kwargs):
        """Creates a wallet with its key file at `key_path` and has the code CODE activated
        for it through the fake drop service; with `command_prefix`, the program runs
        under that command."""
        args = ["--create-wallet", key_path, "--drop-code", "CODE"]
        if command_prefix:
            prefix = list(command_prefix)
            kwargs.update(executable=prefix[0], argv0=prefix[0])
            args = prefix[1:] + [BINARY] + args
        return self.run_program(args, env_extra={"HTTP_PROXY": self.drop_service.url}, **kwargs)
