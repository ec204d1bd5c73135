"""Helpers shared by the model job's end-to-end tests: the test CA, the fixture with the
fake Hub (tests/fake_hub.py) and a cache of the test's own, and the lines and paths the
tests expect."""

import hashlib
import os
import tempfile
import unittest

import fake_hub
from fake_hub import COMMIT, EMBEDDING, HubFile, InterceptingHubProxy
from support import ProgramTestCase

CERTIFICATES = None
REPO = "owner/model-GGUF"


def set_up_certificates():
    """Makes the test CA and the Hub's certificate for the module's tests; call it from
    setUpModule."""
    global CERTIFICATES
    ca_folder = tempfile.TemporaryDirectory(prefix="rr-fake-hub-ca-")
    unittest.addModuleCleanup(ca_folder.cleanup)
    CERTIFICATES = fake_hub.make_certificates(ca_folder.name)


def content_of_size(size, seed=b"model"):
    """Deterministic bytes that differ everywhere, so a misplaced piece shows."""
    pieces = [hashlib.sha256(seed + counter.to_bytes(8, "little")).digest() for counter in range(size // 32 + 1)]
    return b"".join(pieces)[:size]


def success(repo, name):
    return f"Successfully loaded model '{name}' from repository '{repo}'.\n".encode()


def failure(repo, name, detail):
    return f"Error loading model '{name}' from repository '{repo}': {detail}\n".encode()


def folder(cache, repo):
    return os.path.join(cache, "models--" + repo.replace("/", "--"))


def read(path):
    with open(path, "rb") as file:
        return file.read()


def write(path, content):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as file:
        file.write(content)


class ModelJobTestCase(ProgramTestCase):
    def setUp(self):
        super().setUp()
        ca, certificate, key = CERTIFICATES
        self.ca = ca
        self.hub = InterceptingHubProxy(certificate, key).__enter__()
        self.addCleanup(self.hub.__exit__, None, None, None)
        self.embedding = self.hub.add(*EMBEDDING, HubFile(b"embedding weights\n"))
        self.cache = os.path.join(self.scratch, "cache")
        os.mkdir(self.cache)

    def environment(self, **extra):
        return {"ALL_PROXY": self.hub.proxy_url, "SSL_CERT_FILE": self.ca, **extra}

    def fetch(self, name, repo=REPO, cache="default", env_extra=None):
        args = ["--hf-repo", repo, "--hf-model-name", name]
        cache = self.cache if cache == "default" else cache
        if cache is not None:
            args += ["--model-cache", cache]
        return self.run_program(args, env_extra=self.environment(**(env_extra or {})))

    def assertBothLoaded(self, result, name, repo=REPO):
        self.assertOutcome(result, 0, stdout=success(repo, name) + success(*EMBEDDING))

    def assertFailed(self, result, name, detail, repo=REPO, stdout=b""):
        self.assertOutcome(result, 1, stdout=stdout, stderr=failure(repo, name, detail))

    def blob(self, hub_file, repo=REPO, cache=None):
        return os.path.join(folder(cache or self.cache, repo), "blobs", hub_file.tag())

    def snapshot(self, name, repo=REPO, cache=None, commit=COMMIT):
        return os.path.join(folder(cache or self.cache, repo), "snapshots", commit, name)

    def part(self, hub_file):
        return os.path.join(folder(self.cache, REPO), "blobs", hub_file.tag() + ".part")

    def token_path(self):
        return os.path.join(self.scratch, ".cache", "huggingface", "token")

    def download_ranges(self, host, name_or_tag):
        return [r.headers.get("range") for r in self.hub.requests_for(host) if name_or_tag in r.path]

    def assertNothingOutside(self, cache, repo=REPO):
        """Only the repository's folder (if anything) was written in the cache."""
        self.assertLessEqual(set(os.listdir(cache)), {os.path.basename(folder(cache, repo))})
