#include "model/cache_layout.h"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "base/scratch_directory.h"
#include "model/file_io.h"

namespace rr::model {
namespace {

namespace fs = std::filesystem;

TEST(CacheLayout, RepositoryFolderReplacesEverySlash) {
  EXPECT_EQ(repository_folder_name("nomic-ai/nomic-embed-text-v1.5-GGUF"), "models--nomic-ai--nomic-embed-text-v1.5-GGUF");
  EXPECT_EQ(repository_folder_name("a/b/c"), "models--a--b--c");
  EXPECT_EQ(repository_folder_name(""), "models--");
  EXPECT_EQ(repository_folder_name("../.."), "models--..--..");
}

TEST(CacheLayout, FileNamesMustStayBelowTheSnapshot) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"model.gguf", true}, {"sub/dir/model.gguf", true}, {"..model", true}, {".hidden", true},
      {"", false}, {"/etc/passwd", false}, {"..", false}, {".", false}, {"../x", false}, {"a/../x", false},
      {"a/./x", false}, {"a//x", false}, {"a/", false}, {"a/..", false}, {std::string("a\0b", 3), false},
  };
  for (const auto& [name, safe] : cases) EXPECT_EQ(is_safe_file_name(name), safe) << name;
}

TEST(CacheLayout, PartAndLockReplaceTheLastExtension) {
  const std::vector<std::vector<std::string>> cases = {
      {"abc", "r/blobs/abc", "r/blobs/abc.part", "r/blobs/abc.lock"},
      {"abc.def", "r/blobs/abc.def", "r/blobs/abc.part", "r/blobs/abc.lock"},
      {"a.b.c", "r/blobs/a.b.c", "r/blobs/a.b.part", "r/blobs/a.b.lock"},
      {".hidden", "r/blobs/.hidden", "r/blobs/.hidden.part", "r/blobs/.hidden.lock"},
  };
  for (const auto& c : cases) {
    const BlobPaths paths = blob_paths("r", c[0]);
    EXPECT_EQ(paths.blob, c[1]);
    EXPECT_EQ(paths.part, c[2]);
    EXPECT_EQ(paths.lock, c[3]);
  }
}

TEST(CacheLayout, LinkTargetClimbsOutOfTheSnapshot) {
  const std::vector<std::vector<std::string>> cases = {
      {"/c/models--a--b/snapshots/123", "/c/models--a--b/blobs/e", "../../blobs/e"},
      {"/c/models--a--b/snapshots/123/sub", "/c/models--a--b/blobs/e", "../../../blobs/e"},
      {"/c/models--a--b/snapshots/123/s/t", "/c/models--a--b/blobs/e", "../../../../blobs/e"},
      {"rel/models--a--b/snapshots/123", "rel/models--a--b/blobs/e", "../../blobs/e"},
      {"/x/y", "/z/w", "../../z/w"},
  };
  for (const auto& c : cases) EXPECT_EQ(relative_link_target(c[0], c[1]), fs::path(c[2])) << c[0];
}

class CacheOnDisk : public ::testing::Test {
 protected:
  base::ScratchDirectory scratch;
  fs::path folder = scratch.path() / "models--o--n";

  void write(const fs::path& path, std::string_view content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }
};

TEST_F(CacheOnDisk, LinkRefAndLookUpTogether) {
  const fs::path blob = blob_paths(folder, "etag1").blob;
  write(blob, "content");
  const fs::path snapshot = snapshot_path(folder, "c0ffee", "sub/m.gguf");
  EXPECT_EQ(cached_file(folder, "sub/m.gguf"), std::nullopt);

  EXPECT_EQ(link_snapshot(snapshot, blob), std::nullopt);
  EXPECT_EQ(fs::read_symlink(snapshot), "../../../blobs/etag1");
  EXPECT_EQ(write_main_ref(folder, " c0ffee\n"), std::nullopt);
  EXPECT_EQ(base::read_small_file(folder / "refs" / "main"), "c0ffee");
  EXPECT_EQ(cached_file(folder, "sub/m.gguf"), snapshot);
  EXPECT_EQ(base::read_small_file(*cached_file(folder, "sub/m.gguf")), "content");
}

TEST_F(CacheOnDisk, LookUpNeedsALiveLinkUnderTheRefUsedUntrimmed) {
  const fs::path blob = blob_paths(folder, "e").blob;
  write(blob, "x");
  ASSERT_EQ(link_snapshot(snapshot_path(folder, "c1", "m"), blob), std::nullopt);
  write(folder / "refs" / "main", "c1\n");
  EXPECT_EQ(cached_file(folder, "m"), std::nullopt);
  for (const char* unsafe : {"", "..", "c1/../c1"}) {
    write(folder / "refs" / "main", unsafe);
    EXPECT_EQ(cached_file(folder, "m"), std::nullopt) << unsafe;
  }
  write(folder / "refs" / "main", "c1");
  EXPECT_NE(cached_file(folder, "m"), std::nullopt);
  fs::remove(blob);
  EXPECT_EQ(cached_file(folder, "m"), std::nullopt);
}

TEST_F(CacheOnDisk, ADanglingLinkIsKeptAndLivesAgain) {
  const fs::path blob = blob_paths(folder, "e").blob;
  const fs::path snapshot = snapshot_path(folder, "c1", "m");
  write(blob, "x");
  ASSERT_EQ(link_snapshot(snapshot, blob), std::nullopt);
  fs::remove(blob);
  write(blob, "again");
  EXPECT_EQ(link_snapshot(snapshot, blob), std::nullopt);
  EXPECT_TRUE(fs::is_symlink(snapshot));
  EXPECT_EQ(base::read_small_file(snapshot), "again");
}

TEST_F(CacheOnDisk, ADanglingLinkLeadingElsewhereIsReplaced) {
  const fs::path blob = blob_paths(folder, "e").blob;
  const fs::path snapshot = snapshot_path(folder, "c1", "m");
  write(blob, "content");
  for (const char* stale : {"../../blobs/gone", "/nowhere/at/all", "m"}) {
    fs::remove(snapshot);
    fs::create_directories(snapshot.parent_path());
    fs::create_symlink(stale, snapshot);
    EXPECT_EQ(link_snapshot(snapshot, blob), std::nullopt) << stale;
    EXPECT_EQ(fs::read_symlink(snapshot), "../../blobs/e") << stale;
    EXPECT_EQ(base::read_small_file(snapshot), "content") << stale;
  }
}

TEST_F(CacheOnDisk, ALinkThatLeadsSomewhereIsLeftAlone) {
  const fs::path snapshot = snapshot_path(folder, "c1", "m");
  write(scratch.path() / "elsewhere", "theirs");
  fs::create_directories(snapshot.parent_path());
  fs::create_symlink(scratch.path() / "elsewhere", snapshot);
  EXPECT_EQ(link_snapshot(snapshot, blob_paths(folder, "e").blob), std::nullopt);
  EXPECT_EQ(fs::read_symlink(snapshot), scratch.path() / "elsewhere");
}

TEST_F(CacheOnDisk, TheRefIsRenamedIntoPlaceNeverWrittenThroughALink) {
  const fs::path main = folder / "refs" / "main";
  write(scratch.path() / "outside", "precious");
  fs::create_directories(main.parent_path());
  fs::create_symlink(scratch.path() / "outside", main);
  ASSERT_EQ(write_main_ref(folder, "c2"), std::nullopt);
  EXPECT_FALSE(fs::is_symlink(main));
  EXPECT_EQ(base::read_small_file(main), "c2");
  EXPECT_EQ(base::read_small_file(scratch.path() / "outside"), "precious");
  ASSERT_EQ(write_main_ref(folder, "c3"), std::nullopt);
  EXPECT_EQ(base::read_small_file(main), "c3");
  std::vector<fs::path> left;
  for (const auto& entry : fs::directory_iterator(main.parent_path())) left.push_back(entry.path());
  EXPECT_EQ(left, std::vector<fs::path>{main}) << "a temporary file was left behind";
}

TEST_F(CacheOnDisk, ARefThatIsNoRegularFileNamesNoCommit) {
  const fs::path blob = blob_paths(folder, "e").blob;
  write(blob, "x");
  ASSERT_EQ(link_snapshot(snapshot_path(folder, "c1", "m"), blob), std::nullopt);
  const fs::path main = folder / "refs" / "main";
  fs::create_directories(main.parent_path());
  ASSERT_EQ(::mkfifo(main.c_str(), 0600), 0);
  EXPECT_EQ(cached_file(folder, "m"), std::nullopt);  // returns at once: nothing writes to the FIFO
  fs::remove(main);
  fs::create_directory(main);
  EXPECT_EQ(cached_file(folder, "m"), std::nullopt);
}

TEST_F(CacheOnDisk, AnExistingFileAtTheSnapshotIsLeftAlone) {
  const fs::path snapshot = snapshot_path(folder, "c1", "m");
  write(snapshot, "mine");
  EXPECT_EQ(link_snapshot(snapshot, blob_paths(folder, "e").blob), std::nullopt);
  EXPECT_FALSE(fs::is_symlink(snapshot));
  EXPECT_EQ(base::read_small_file(snapshot), "mine");
}

TEST_F(CacheOnDisk, FailuresAreInputOutputErrors) {
  write(folder / "refs", "a file where the directory belongs");
  auto ref_error = write_main_ref(folder, "c1");
  ASSERT_TRUE(ref_error.has_value());
  EXPECT_EQ(hub_error_text(*ref_error), "I/O error Not a directory (os error 20)");

  write(folder / "snapshots", "a file where the directory belongs");
  auto link_error = link_snapshot(snapshot_path(folder, "c1", "m"), blob_paths(folder, "e").blob);
  ASSERT_TRUE(link_error.has_value());
  EXPECT_EQ(hub_error_text(*link_error), "I/O error Not a directory (os error 20)");
}

}  // namespace
}  // namespace rr::model
