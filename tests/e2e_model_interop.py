"""The model cache shared with the Hub's JavaScript client (@huggingface/hub, installed
by tests/install_hf_hub.sh into $RR_HF_HUB_DIR): its cache scan reads what this program
wrote, and what its snapshot download wrote is a cache hit here, with no request. Both
against the fake Hub (tests/fake_hub.py): the program through ALL_PROXY, the library
through the fake's plain HTTPS listener, trusting the test CA via NODE_EXTRA_CA_CERTS.
The library's single-file download writes no refs/main (the Hub's other clients
write the ref of the revision asked for); such a file is fetched again here, under
the link that is already there, and refs/main is added."""

import json
import os
import subprocess
import unittest

import model_support
from model_support import REPO, ModelJobTestCase, content_of_size, folder, read
from fake_hub import COMMIT, EMBEDDING, HubFile
from support import RUN_TIMEOUT, SOURCE_DIR, clean_environment

CLIENT_DIR = os.environ.get("RR_HF_HUB_DIR", "")


def setUpModule():
    if not os.path.isdir(os.path.join(CLIENT_DIR, "node_modules", "@huggingface", "hub")):
        raise unittest.SkipTest("@huggingface/hub is not installed (tests/install_hf_hub.sh)")
    model_support.set_up_certificates()


class CacheInterop(ModelJobTestCase):
    def setUp(self):
        super().setUp()
        self.large = self.hub.add(REPO, "big.gguf", HubFile(content_of_size(300_000), large=True))
        self.small = self.hub.add(REPO, "small.gguf", HubFile(b"small model\n"))
        self.files = {(REPO, "big.gguf"): self.large, (REPO, "small.gguf"): self.small, EMBEDDING: self.embedding}

    def library(self, *args):
        completed = subprocess.run(["node", os.path.join(SOURCE_DIR, "hf_hub_cache.js"), CLIENT_DIR, *args],
                                   env=clean_environment(self.scratch, NODE_EXTRA_CA_CERTS=self.ca),
                                   capture_output=True, timeout=RUN_TIMEOUT)
        self.assertEqual(completed.returncode, 0, completed.stderr.decode(errors="replace"))
        return json.loads(completed.stdout.splitlines()[-1])

    def expected_scan(self):
        """What the library's scan should find: per repository, the one revision and its files."""
        repos = {}
        for (repo, name), hub_file in self.files.items():
            blob = os.path.join(folder(self.cache, repo), "blobs", hub_file.tag())
            repos.setdefault(repo, []).append({"path": self.snapshot(name, repo), "blob": {"path": blob, "size": len(hub_file.content)}})
        return {repo: {"id": {"name": repo, "type": "model"}, "path": folder(self.cache, repo),
                       "filesCount": len(files), "size": sum(f["blob"]["size"] for f in files),
                       "revisions": [{"commitOid": COMMIT, "refs": ["main"], "files": sorted(files, key=str)}]}
                for repo, files in repos.items()}

    def scanned(self):
        scan = self.library("scan", self.cache)
        self.assertEqual(scan["warnings"], [])
        for repo in scan["repos"]:
            for revision in repo["revisions"]:
                revision["files"].sort(key=str)
        return {repo["id"]["name"]: repo for repo in scan["repos"]}

    def test_the_library_scan_reads_the_cache_this_program_filled(self):
        for name in ("big.gguf", "small.gguf"):
            self.assertBothLoaded(self.fetch(name), name)
        self.assertEqual(self.scanned(), self.expected_scan())

    def test_a_snapshot_download_of_the_library_is_a_cache_hit_with_no_request(self):
        hub_url = self.hub.serve_directly()
        folders = self.library("snapshot", self.cache, hub_url, REPO, EMBEDDING[0])
        self.assertEqual(folders, [os.path.dirname(self.snapshot("x", repo)) for repo in (REPO, EMBEDDING[0])])
        for (repo, name), hub_file in self.files.items():
            self.assertEqual(os.readlink(self.snapshot(name, repo)), "../../blobs/" + hub_file.tag())
            self.assertEqual(read(os.path.join(folder(self.cache, repo), "refs", "main")), COMMIT.encode())
        self.assertEqual(self.scanned(), self.expected_scan())

        requests = self.hub.request_count()
        for name in ("big.gguf", "small.gguf"):
            self.assertBothLoaded(self.fetch(name), name)
        self.assertEqual(self.hub.request_count(), requests)

    def test_a_single_file_download_of_the_library_gets_its_missing_ref_here(self):
        hub_url = self.hub.serve_directly()
        for repo, name in ((REPO, "big.gguf"), EMBEDDING):
            self.assertEqual(self.library("file", self.cache, hub_url, repo, name), self.snapshot(name, repo))
            self.assertFalse(os.path.exists(os.path.join(folder(self.cache, repo), "refs")))
        del self.files[(REPO, "small.gguf")]
        links = {key: os.lstat(self.snapshot(key[1], key[0])).st_ino for key in self.files}

        requests = self.hub.request_count()
        self.assertBothLoaded(self.fetch("big.gguf"), "big.gguf")
        self.assertGreater(self.hub.request_count(), requests)
        self.assertEqual({key: os.lstat(self.snapshot(key[1], key[0])).st_ino for key in self.files}, links)
        self.assertEqual(self.scanned(), self.expected_scan())

        requests = self.hub.request_count()
        self.assertBothLoaded(self.fetch("big.gguf"), "big.gguf")
        self.assertEqual(self.hub.request_count(), requests)


if __name__ == "__main__":
    unittest.main()
