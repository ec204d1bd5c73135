"""The model job end to end: the real binary against the fake Hub (tests/fake_hub.py),
reached through ALL_PROXY, with a test CA in SSL_CERT_FILE."""

import hashlib
import os
import pwd
import signal
import subprocess
import tempfile
import time
import unittest

import model_support
from fake_drop import FakeDropService, reply
from fake_hub import CDN_HOST, COMMIT, EMBEDDING, HUB_HOST, HubFile
from model_support import REPO, ModelJobTestCase, content_of_size, folder, read, success, write
from support import BINARY, PROJECT_VERSION, clean_environment

USER_AGENT = f"unknown/None; rr-hub-client/{PROJECT_VERSION}; c++/unknown"


def setUpModule():
    model_support.set_up_certificates()


class Layout(ModelJobTestCase):
    def test_a_download_leaves_blobs_links_and_refs_like_the_hubs_other_clients(self):
        large = self.hub.add(REPO, "big.gguf", HubFile(content_of_size(300_000), large=True))
        self.assertBothLoaded(self.fetch("big.gguf"), "big.gguf")

        for repo, name, hub_file in ((REPO, "big.gguf", large), (*EMBEDDING, self.embedding)):
            with self.subTest(repo=repo):
                root = folder(self.cache, repo)
                tag = hub_file.tag()
                self.assertEqual(sorted(os.listdir(os.path.join(root, "blobs"))), [tag, tag + ".lock"])
                self.assertEqual(read(os.path.join(root, "blobs", tag)), hub_file.content)
                self.assertEqual(read(os.path.join(root, "blobs", tag + ".lock")), b"")
                self.assertEqual(os.listdir(os.path.join(root, "snapshots")), [COMMIT])
                link = self.snapshot(name, repo)
                self.assertEqual(os.readlink(link), "../../blobs/" + tag)
                self.assertEqual(read(link), hub_file.content)
                self.assertEqual(read(os.path.join(root, "refs", "main")), COMMIT.encode())
        self.assertEqual(len(large.tag()), 64)
        self.assertEqual(len(self.embedding.tag()), 40)

    def test_requests_the_hub_sees(self):
        self.hub.add(REPO, "big.gguf", HubFile(content_of_size(1000), large=True))
        self.assertBothLoaded(self.fetch("big.gguf"), "big.gguf")
        seen = [(r.host, r.path.split("?")[0], r.headers.get("range")) for r in self.hub.requests]
        blob_path = "/blobs/" + hashlib.sha256(content_of_size(1000)).hexdigest()
        file_path = f"/{REPO}/resolve/main/big.gguf"
        embedding_path = "/{}/resolve/main/{}".format(*EMBEDDING)
        self.assertEqual(seen, [
            (HUB_HOST, file_path, "bytes=0-0"), (CDN_HOST, blob_path, "bytes=0-0"),
            (HUB_HOST, file_path, "bytes=0-"), (CDN_HOST, blob_path, "bytes=0-"),
            (HUB_HOST, embedding_path, "bytes=0-0"), (HUB_HOST, embedding_path, "bytes=0-"),
        ])
        for request in self.hub.requests:
            self.assertEqual(request.headers.get("user-agent"), USER_AGENT)
            self.assertNotIn("authorization", request.headers)

    def test_a_file_in_a_subdirectory_links_one_level_further_up(self):
        small = self.hub.add(REPO, "sub/dir/m.gguf", HubFile(b"nested"))
        self.assertBothLoaded(self.fetch("sub/dir/m.gguf"), "sub/dir/m.gguf")
        self.assertEqual(os.readlink(self.snapshot("sub/dir/m.gguf")), "../../../../blobs/" + small.tag())

    def test_a_second_run_makes_no_request(self):
        self.hub.add(REPO, "big.gguf", HubFile(content_of_size(5000), large=True))
        first = self.fetch("big.gguf")
        count = self.hub.request_count()
        self.assertEqual(self.fetch("big.gguf"), first)
        self.assertEqual(self.hub.request_count(), count)

    def test_the_embedding_model_named_twice_is_found_in_the_cache_the_second_time(self):
        result = self.fetch(EMBEDDING[1], repo=EMBEDDING[0])
        self.assertOutcome(result, 0, stdout=success(*EMBEDDING) * 2)
        self.assertEqual(len(self.hub.requests), 2)

    def test_a_deleted_blob_is_downloaded_again_under_the_kept_link(self):
        large = self.hub.add(REPO, "big.gguf", HubFile(content_of_size(5000), large=True))
        self.fetch("big.gguf")
        link = self.snapshot("big.gguf")
        link_inode = os.lstat(link).st_ino
        os.remove(self.blob(large))
        count = self.hub.request_count()
        self.assertBothLoaded(self.fetch("big.gguf"), "big.gguf")
        self.assertGreater(self.hub.request_count(), count)
        self.assertEqual(os.lstat(link).st_ino, link_inode)
        self.assertEqual(read(link), large.content)


class SplitModels(ModelJobTestCase):
    # Which names a split model has is src/model/shard_names_test.cpp's, and how the job
    # fetches them and fails src/model/fetch_models_test.cpp's: here one split model end
    # to end.
    def test_every_shard_is_fetched_in_order_and_one_line_names_the_entry(self):
        for index in (1, 2, 3):
            self.hub.add(REPO, f"model-{index:05d}-of-00003.gguf", HubFile(b"shard %d" % index, large=index == 2))
        self.assertBothLoaded(self.fetch("model-2-of-3.gguf"), "model-2-of-3.gguf")
        prefix = f"/{REPO}/resolve/main/"
        probed = [r.path[len(prefix):] for r in self.hub.requests_for(HUB_HOST)
                  if r.path.startswith(prefix) and r.headers.get("range") == "bytes=0-0"]
        self.assertEqual(probed, [f"model-{i:05d}-of-00003.gguf" for i in (1, 2, 3)])


class Failures(ModelJobTestCase):
    def test_404_ends_before_the_embedding_model(self):
        url = f"https://{HUB_HOST}/{REPO}/resolve/main/absent.gguf"
        self.assertFailed(self.fetch("absent.gguf"), "absent.gguf",
                          f"Unable to download model request error: {url}: status code 404")
        self.assertEqual([r.path for r in self.hub.requests], [f"/{REPO}/resolve/main/absent.gguf"])

    def test_a_failing_embedding_model_follows_the_first_success_line(self):
        self.hub.add(REPO, "m.gguf", HubFile(b"m"))
        del self.hub.files[EMBEDDING]
        url = "https://{}/{}/resolve/main/{}".format(HUB_HOST, *EMBEDDING)
        self.assertFailed(self.fetch("m.gguf"), EMBEDDING[1],
                          f"Unable to download model request error: {url}: status code 404", repo=EMBEDDING[0],
                          stdout=success(REPO, "m.gguf"))

    def test_each_header_failure(self):
        # The edge cases of each header are in the unit tables of src/model/file_metadata_test.cpp.
        cases = [
            (False, {"etag": None}, "Header etag is missing"),
            (True, {"location": "relative/path"}, "Header location is invalid"),
            (False, {"x-repo-commit": "../../../escape"}, "Header x-repo-commit is invalid"),
        ]
        for large, headers, detail in cases:
            with self.subTest(large=large, headers=headers):
                self.hub.add(REPO, "m.gguf", HubFile(b"content", large=large, probe_headers=headers))
                cache = tempfile.mkdtemp(dir=self.scratch)
                self.assertFailed(self.fetch("m.gguf", cache=cache), "m.gguf", "Unable to download model " + detail)
                self.assertEqual(os.listdir(cache), [])

    def test_a_same_host_redirect_is_probed_again_there(self):
        moved = self.hub.add("owner/renamed", "m.gguf", HubFile(b"moved content", large=True))
        self.hub.add(REPO, "m.gguf", HubFile(b"", moved_to="owner/renamed"))
        self.assertBothLoaded(self.fetch("m.gguf"), "m.gguf")
        self.assertEqual(read(self.snapshot("m.gguf")), moved.content)
        self.assertEqual([(r.host, r.path.split("?")[0]) for r in self.hub.requests[:3]], [
            (HUB_HOST, f"/{REPO}/resolve/main/m.gguf"), (HUB_HOST, "/owner/renamed/resolve/main/m.gguf"),
            (CDN_HOST, "/blobs/" + moved.tag())])

    def test_endless_same_host_redirects_end_after_ten(self):
        self.hub.add(REPO, "m.gguf", HubFile(b"", moved_to=REPO))
        url = f"https://{HUB_HOST}/{REPO}/resolve/main/m.gguf"
        self.assertFailed(self.fetch("m.gguf"), "m.gguf", "Unable to download model request error: "
                          f"{url}: Too Many Redirects: reached max redirects (10)")
        self.assertEqual(len(self.hub.requests), 11)

    def test_an_unsafe_file_name_is_refused_before_any_request(self):
        for name in ("../escape.gguf", "/etc/escape.gguf", "a//b.gguf", "a/./b.gguf"):
            with self.subTest(name=name):
                self.assertFailed(self.fetch(name), name, f"Unable to download model Invalid file name '{name}'")
        self.assertEqual(self.hub.requests, [])
        self.assertEqual(os.listdir(self.cache), [])


class PartFiles(ModelJobTestCase):
    def test_a_shorter_part_file_is_resumed_from_its_length(self):
        large = self.hub.add(REPO, "big.gguf", HubFile(content_of_size(3_000_000), large=True))
        write(self.part(large), large.content[:1_234_567])
        self.assertBothLoaded(self.fetch("big.gguf"), "big.gguf")
        self.assertEqual(self.download_ranges(CDN_HOST, large.tag()), ["bytes=0-0", "bytes=1234567-"])
        self.assertEqual(read(self.snapshot("big.gguf")), large.content)
        self.assertFalse(os.path.exists(self.part(large)))

    def test_a_size_other_than_announced_leaves_no_blob(self):
        content = content_of_size(10_000)
        # Bytes past the announced size are never kept: the part file stops at it.
        for large, announced, got in ((True, 10_010, "10000"), (False, 9_000, "more")):
            with self.subTest(large=large, announced=announced):
                hub_file = self.hub.add(REPO, "m.gguf", HubFile(content, large=large, announced_size=announced))
                self.assertFailed(self.fetch("m.gguf"), "m.gguf",
                                  f"Unable to download model Incomplete download of 'm.gguf': expected {announced} "
                                  f"bytes, got {got}")
                self.assertEqual(read(self.part(hub_file)), content[:announced])
                self.assertFalse(os.path.exists(self.blob(hub_file)))
                self.assertFalse(os.path.exists(os.path.join(folder(self.cache, REPO), "snapshots")))

    def test_a_checksum_mismatch_deletes_the_part_file(self):
        content = content_of_size(200_000)
        announced = hashlib.sha256(b"what the Hub promised").hexdigest()
        large = self.hub.add(REPO, "big.gguf", HubFile(content, large=True, entity_tag=announced))
        self.assertFailed(self.fetch("big.gguf"), "big.gguf",
                          f"Unable to download model Checksum mismatch for 'big.gguf': expected SHA-256 {announced}, "
                          f"got {hashlib.sha256(content).hexdigest()}")
        self.assertFalse(os.path.exists(self.part(large)))
        self.assertFalse(os.path.exists(self.blob(large)))

    def test_downloader_scenarios(self):
        """A resumed download that gets a reply it cannot use: fake Hub settings, reply, and
        what is left, each row on a cache of its own. How a part file is resumed, and
        which statuses carry no content, is src/model/part_file_test.cpp's and the Hub
        client's scenario table's (src/model/hub_client_test.cpp); which redirects the
        download connection hands back is src/hub_http/redirect_test.cpp's; a resumed
        download end to end is test_a_shorter_part_file_is_resumed_from_its_length."""
        content = content_of_size(100_000)
        prefix = content[:40_000]
        more = "Incomplete download of 'scenario.gguf': expected 100000 bytes, got more"
        unexpected = "Unexpected reply to the download of 'scenario.gguf': status "
        rows = [  # name, fake Hub settings, failure, part file after
            ("300 with a location", {"download_reply": (300, {"location": "/x"}, b"not content")},
             unexpected + "300", prefix),
            ("206 from elsewhere", {"probe_headers": {"content-range": "bytes 0-99999/100000"}},
             "Header Content-Range is invalid", prefix),
            ("endless surplus until close", {"surplus": "close"}, more, content),
        ]
        for name, settings, failed, after in rows:
            with self.subTest(name):
                cache = tempfile.mkdtemp(dir=self.scratch)
                hub_file = self.hub.add(REPO, "scenario.gguf", HubFile(content, **settings))
                part = os.path.join(folder(cache, REPO), "blobs", hub_file.tag() + ".part")
                write(part, prefix)
                self.hub.requests.clear()
                self.assertFailed(self.fetch("scenario.gguf", cache=cache), "scenario.gguf",
                                  "Unable to download model " + failed)
                self.assertFalse(os.path.exists(self.blob(hub_file, cache=cache)))
                self.assertEqual(self.download_ranges(HUB_HOST, "scenario.gguf"), ["bytes=0-0", "bytes=40000-"])
                self.assertEqual(read(part), after)

    def test_the_lock_held_by_another_process(self):
        large = self.hub.add(REPO, "big.gguf", HubFile(content_of_size(1000), large=True))
        lock_path = os.path.join(folder(self.cache, REPO), "blobs", large.tag() + ".lock")
        write(lock_path, b"")
        holder = subprocess.Popen(["python3", "-c", "import fcntl, sys; f = open(sys.argv[1]); "
                                   "fcntl.flock(f, fcntl.LOCK_EX); print('held', flush=True); sys.stdin.read()",
                                   lock_path], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.addCleanup(holder.wait, 10)
        self.addCleanup(holder.stdin.close)
        self.assertEqual(holder.stdout.readline(), b"held\n")
        started = time.monotonic()
        self.assertFailed(self.fetch("big.gguf"), "big.gguf", f"Unable to download model Lock acquisition failed: {lock_path}")
        self.assertGreaterEqual(time.monotonic() - started, 4.5)
        self.assertFalse(os.path.exists(self.part(large)))

    def test_killed_mid_download_the_next_run_resumes_to_the_exact_bytes(self):
        large = self.hub.add(REPO, "big.gguf", HubFile(content_of_size(8_000_000), large=True,
                                                        bytes_per_second=2_000_000))
        args = ["--hf-repo", REPO, "--hf-model-name", "big.gguf", "--model-cache", self.cache]
        program = subprocess.Popen([BINARY, *args], env=clean_environment(self.scratch, **self.environment()),
                                   cwd=self.scratch, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.addCleanup(program.wait, 10)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and not (os.path.exists(self.part(large))
                                                   and os.path.getsize(self.part(large)) > 0):
            time.sleep(0.02)
        program.send_signal(signal.SIGKILL)
        program.wait(10)
        kept = read(self.part(large))
        self.assertGreater(len(kept), 0)
        self.assertLess(len(kept), len(large.content))
        self.assertEqual(kept, large.content[:len(kept)])

        large.bytes_per_second = None
        self.assertBothLoaded(self.fetch("big.gguf"), "big.gguf")
        self.assertEqual(self.download_ranges(CDN_HOST, large.tag())[-1], f"bytes={len(kept)}-")
        self.assertEqual(read(self.snapshot("big.gguf")), large.content)


class Settings(ModelJobTestCase):
    def write_token(self, content):
        write(self.token_path(), content)

    def test_the_token_goes_to_the_hub_only(self):
        self.write_token(b"hf_secret\n")
        self.hub.add(REPO, "big.gguf", HubFile(content_of_size(1000), large=True))
        self.assertBothLoaded(self.fetch("big.gguf"), "big.gguf")
        self.assertEqual({r.headers.get("authorization") for r in self.hub.requests_for(HUB_HOST)}, {"Bearer hf_secret"})
        self.assertEqual({r.headers.get("authorization") for r in self.hub.requests_for(CDN_HOST)}, {None})

    def test_an_empty_token_file_sends_no_token(self):
        self.write_token(b" \n")
        self.hub.add(REPO, "m.gguf", HubFile(b"m"))
        self.assertBothLoaded(self.fetch("m.gguf"), "m.gguf")
        self.assertEqual({r.headers.get("authorization") for r in self.hub.requests}, {None})

    def test_model_cache_is_used_only_when_it_names_a_directory(self):
        self.hub.add(REPO, "m.gguf", HubFile(b"m"))
        default_root = os.path.join(self.scratch, ".cache", "huggingface", "hub")
        a_file = os.path.join(self.scratch, "a-file")
        write(a_file, b"not a directory")
        linked = os.path.join(self.scratch, "linked")
        os.symlink(self.cache, linked)
        cases = [(self.cache, self.cache), ("cache", self.cache), (linked, self.cache),
                 (a_file, default_root), (os.path.join(self.scratch, "missing"), default_root), (None, default_root)]
        for given, used in cases:
            with self.subTest(model_cache=given):
                for root in (self.cache, default_root):
                    subprocess.run(["rm", "-rf", folder(root, REPO)], check=True)
                self.assertBothLoaded(self.fetch("m.gguf", cache=given), "m.gguf")
                self.assertTrue(os.path.islink(os.path.join(folder(used, REPO), "snapshots", COMMIT, "m.gguf")))
                self.assertEqual(read(a_file), b"not a directory")
                self.assertFalse(os.path.exists(os.path.join(self.scratch, "missing")))
                other = default_root if used == self.cache else self.cache
                self.assertFalse(os.path.exists(folder(other, REPO)))

    def test_an_empty_home_with_model_cache_writes_nothing_into_the_real_home(self):
        self.hub.add(REPO, "m.gguf", HubFile(b"m"))
        real_home = pwd.getpwuid(os.getuid()).pw_dir
        real_folder = folder(os.path.join(real_home, ".cache", "huggingface", "hub"), REPO)
        existed = os.path.exists(real_folder)
        self.assertBothLoaded(self.fetch("m.gguf", env_extra={"HOME": ""}), "m.gguf")
        self.assertTrue(os.path.islink(self.snapshot("m.gguf")))
        self.assertEqual(os.path.exists(real_folder), existed)


class RunSequence(ModelJobTestCase):
    def test_the_model_job_excludes_the_wallet_and_drop_jobs(self):
        drop_service = FakeDropService(lambda request: reply(200, "{}"))
        self.addCleanup(drop_service.close)
        self.hub.add(REPO, "m.gguf", HubFile(b"m"))
        args = ["--create-wallet", "node.key", "--drop-code", "CODE",
                "--drop-wallet", "0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266",
                "--hf-repo", REPO, "--hf-model-name", "m.gguf", "--model-cache", self.cache]
        result = self.run_program(args, env_extra=self.environment(HTTP_PROXY=drop_service.url))
        self.assertBothLoaded(result, "m.gguf")
        self.assertEqual(sorted(os.listdir(self.scratch)), ["cache"])
        self.assertEqual(drop_service.requests, [])

    def test_a_tls_set_up_failure_is_a_failure_to_create_the_hub_client(self):
        # A shared object put before OpenSSL makes the setting up of the trusted
        # certificates fail, as only a broken OpenSSL would.
        if os.environ.get("RR_EMULATOR"):
            raise unittest.SkipTest("the shared object is built for this machine's processor, not the emulated one's")
        source = os.path.join(self.scratch, "no_trust.c")
        with open(source, "w") as source_file:
            source_file.write("int X509_STORE_set_default_paths(void *store) { (void)store; return 0; }\n")
        shim = os.path.join(self.scratch, "no_trust.so")
        subprocess.run(["cc", "-shared", "-fPIC", "-o", shim, source], check=True, capture_output=True, timeout=60)
        self.hub.add(REPO, "m.gguf", HubFile(b"m"))
        # ASan wants to come first among the libraries; the shim comes before it here.
        result = self.fetch("m.gguf", env_extra={"LD_PRELOAD": shim, "ASAN_OPTIONS": "verify_asan_link_order=0"})
        self.assertFailed(result, "m.gguf", "Unable to create HuggingFace Api Native tls: unknown error")
        self.assertEqual(self.hub.requests, [])


if __name__ == "__main__":
    unittest.main()
