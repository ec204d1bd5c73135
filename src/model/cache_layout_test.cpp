#include "model/cache_layout.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/posix_io.h"
#include "test_support/recording_folder_flush.h"
#include "test_support/scratch_folder.h"

namespace rr::model {
namespace {

namespace fs = std::filesystem;

// The result is always one path segment, since no slash survives: even "../.." becomes the plain
// folder name "models--..--..", which cannot climb out of the root.
TEST(CacheLayout, RepositoryFolderReplacesEverySlash) {
  EXPECT_EQ(repository_folder_name("nomic-ai/nomic-embed-text-v1.5-GGUF"),
            "models--nomic-ai--nomic-embed-text-v1.5-GGUF");
  EXPECT_EQ(repository_folder_name("a/b/c"), "models--a--b--c");
  EXPECT_EQ(repository_folder_name(""), "models--");
  EXPECT_EQ(repository_folder_name("../.."), "models--..--..");
}

// The check goes segment by segment, so dots matter only when they are the whole segment:
// "..model" passes while "a/.." fails. A trailing slash, as in "a/", leaves an empty last segment
// and is refused.
TEST(CacheLayout, FileNamesMustStayBelowTheSnapshot) {
  // The NUL case needs its explicit length of 3: built from the bare literal, the string would end
  // at "a" and count as a valid name.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"model.gguf", true},
      {"sub/dir/model.gguf", true},
      {"..model", true},
      {".hidden", true},
      {"", false},
      {"/etc/passwd", false},
      {"..", false},
      {".", false},
      {"../x", false},
      {"a/../x", false},
      {"a/./x", false},
      {"a//x", false},
      {"a/", false},
      {"a/..", false},
      {std::string("a\0b", 3), false},
  };
  for (const auto& [name, safe] : cases) EXPECT_EQ(is_safe_file_name(name), safe) << name;
}

TEST(CacheLayout, PartAndLockReplaceTheLastExtension) {
  const std::vector<std::vector<std::string>> cases = {
      {"abc", "abc", "abc.part", "abc.lock"},
      {"abc.def", "abc.def", "abc.part", "abc.lock"},
      {"a.b.c", "a.b.c", "a.b.part", "a.b.lock"},
      {".hidden", ".hidden", ".hidden.part", ".hidden.lock"},
  };
  for (const auto& c : cases) {
    const BlobNames names = blob_names(c[0]);
    EXPECT_EQ(names.blob, c[1]);
    EXPECT_EQ(names.part, c[2]);
    EXPECT_EQ(names.lock, c[3]);
  }
}

// In the first row the paths share "/", "c" and "models--a--b". The two components left of the
// folder, "snapshots" and "123", give two "..", and "blobs/e" follows. The last row shares only
// the root directory, so it climbs both of its components.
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

// The names that files of `folder` were renamed away from since it was made, in
// order, as the kernel reports them (inotify).
class RenamedAwayIn {
 public:
  explicit RenamedAwayIn(const fs::path& folder) : events_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_TRUE(events_.valid());
    // With the other end of each rename watched too, no two events in a row are the
    // same, which the kernel would report once.
    EXPECT_GE(::inotify_add_watch(events_.get(), folder.c_str(), IN_MOVED_FROM | IN_MOVED_TO), 0) << folder;
  }

  // The names reported so far; does not wait for more.
  std::vector<std::string> names() const {
    std::vector<std::string> names;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = ::read(events_.get(), buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if ((event->mask & IN_MOVED_FROM) != 0 && event->len > 0) names.emplace_back(event->name);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return names;
  }

 private:
  base::FileDescriptor events_;
};

class CacheOnDisk : public ::testing::Test {
 protected:
  test_support::ScratchFolder scratch;
  const std::string name = "models--o--n";
  // Built from the two members above, so it must stay declared after them: members are initialised
  // in declaration order.
  fs::path folder = scratch.path() / name;

  // Makes missing parents and truncates a file that is already there, so a test can rewrite
  // refs/main in place. The temporary stream closes at the end of its statement, so the content
  // can be read back at once.
  void write(const fs::path& path, std::string_view content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }

  // The repository folder, made and held open as the client holds it.
  CacheFolder root() {
    auto opened = CacheFolder::open_root(scratch.path(), MissingFolder::leave);
    EXPECT_TRUE(std::holds_alternative<CacheFolder>(opened));
    return std::move(std::get<CacheFolder>(opened));
  }

  CacheFolder repository() {
    auto opened = root().open_folder(name);
    EXPECT_TRUE(std::holds_alternative<CacheFolder>(opened));
    return std::move(std::get<CacheFolder>(opened));
  }

  fs::path snapshot_at(std::string_view commit, std::string_view file_name) {
    return folder / "snapshots" / commit / file_name;
  }

  std::optional<fs::path> cached(std::string_view file_name) {
    auto found = cached_file(root(), name, file_name);
    if (const auto* error = std::get_if<HubError>(&found)) {
      ADD_FAILURE() << hub_error_text(*error);
      return std::nullopt;
    }
    return std::get<std::optional<fs::path>>(found);
  }

  // Opens the repository folder afresh on each call. "ok" means that something usable stands at
  // the snapshot path, not that it leads to this blob: link_snapshot also succeeds when it leaves
  // an existing entry alone.
  std::string link(std::string_view commit, std::string_view file_name, std::string_view entity_tag) {
    auto linked = link_snapshot(repository(), std::string(commit), file_name, entity_tag);
    if (const auto* error = std::get_if<HubError>(&linked)) return hub_error_text(*error);
    const SnapshotEntry& entry = std::get<SnapshotEntry>(linked);
    // For "sub/m.gguf" the returned folder is already "sub" and the name just "m.gguf"; joined,
    // they must give the full snapshot path.
    EXPECT_EQ(entry.folder.path() / entry.name, snapshot_at(commit, file_name));
    return "ok";
  }

  std::string write_ref(std::string_view commit) {
    const auto error = write_main_ref(repository(), commit);
    return error ? hub_error_text(*error) : "ok";
  }
};

TEST_F(CacheOnDisk, LinkRefAndLookUpTogether) {
  write(folder / "blobs" / "etag1", "content");
  const fs::path snapshot = snapshot_at("c0ffee", "sub/m.gguf");
  EXPECT_EQ(cached("sub/m.gguf"), std::nullopt);

  EXPECT_EQ(link("c0ffee", "sub/m.gguf", "etag1"), "ok");
  // Three steps up, out of "sub", "c0ffee" and "snapshots", reach the repository folder.
  EXPECT_EQ(fs::read_symlink(snapshot), "../../../blobs/etag1");
  // The white space is trimmed on writing; the lookup below trims nothing and relies on it.
  EXPECT_EQ(write_ref(" c0ffee\n"), "ok");
  EXPECT_EQ(base::read_small_file(folder / "refs" / "main"), "c0ffee");
  EXPECT_EQ(cached("sub/m.gguf"), snapshot);
  EXPECT_EQ(base::read_small_file(*cached("sub/m.gguf")), "content");
}

TEST_F(CacheOnDisk, LookUpNeedsALiveLinkUnderTheRefUsedUntrimmed) {
  const fs::path blob = folder / "blobs" / "e";
  write(blob, "x");
  ASSERT_EQ(link("c1", "m", "e"), "ok");
  // Written directly because write_ref would trim the line end. "c1\n" is a valid segment but
  // names a snapshot folder that does not exist.
  write(folder / "refs" / "main", "c1\n");
  EXPECT_EQ(cached("m"), std::nullopt);
  // Joined as a path, "c1/../c1" would reach the real snapshot; it is refused because a commit
  // must be a single segment.
  for (const char* unsafe : {"", "..", "c1/../c1"}) {
    write(folder / "refs" / "main", unsafe);
    EXPECT_EQ(cached("m"), std::nullopt) << unsafe;
  }
  write(folder / "refs" / "main", "c1");
  // Shows that the link itself was good all along, so the misses above came from the ref. Once the
  // blob is gone the link dangles and the lookup misses again.
  EXPECT_NE(cached("m"), std::nullopt);
  fs::remove(blob);
  EXPECT_EQ(cached("m"), std::nullopt);
}

// The blob is back before the second call, so the old link leads somewhere again and link_snapshot
// returns early without remaking it.
TEST_F(CacheOnDisk, ADanglingLinkIsKeptAndLivesAgain) {
  const fs::path blob = folder / "blobs" / "e";
  const fs::path snapshot = snapshot_at("c1", "m");
  write(blob, "x");
  ASSERT_EQ(link("c1", "m", "e"), "ok");
  fs::remove(blob);
  write(blob, "again");
  EXPECT_EQ(link("c1", "m", "e"), "ok");
  EXPECT_TRUE(fs::is_symlink(snapshot));
  EXPECT_EQ(base::read_small_file(snapshot), "again");
}

TEST_F(CacheOnDisk, ADanglingLinkLeadingElsewhereIsReplaced) {
  const fs::path snapshot = snapshot_at("c1", "m");
  write(folder / "blobs" / "e", "content");
  // Three ways to lead nowhere: a missing blob, a missing absolute path, and "m", a link to itself
  // that can never be resolved.
  for (const char* stale : {"../../blobs/gone", "/nowhere/at/all", "m"}) {
    // Removes the link left by the previous round, not its target; create_symlink would fail on an
    // existing name.
    fs::remove(snapshot);
    fs::create_directories(snapshot.parent_path());
    fs::create_symlink(stale, snapshot);
    EXPECT_EQ(link("c1", "m", "e"), "ok") << stale;
    EXPECT_EQ(fs::read_symlink(snapshot), "../../blobs/e") << stale;
    EXPECT_EQ(base::read_small_file(snapshot), "content") << stale;
  }
}

// Blob "e" is never made here: whatever the existing link leads to is accepted without comparing
// it to the blob asked for.
TEST_F(CacheOnDisk, ALinkThatLeadsSomewhereIsLeftAlone) {
  const fs::path snapshot = snapshot_at("c1", "m");
  write(scratch.path() / "elsewhere", "theirs");
  fs::create_directories(snapshot.parent_path());
  fs::create_symlink(scratch.path() / "elsewhere", snapshot);
  EXPECT_EQ(link("c1", "m", "e"), "ok");
  EXPECT_EQ(fs::read_symlink(snapshot), scratch.path() / "elsewhere");
}

// A link at refs/main, to a file or to nothing, is replaced; where it led is left as
// it was.
TEST_F(CacheOnDisk, TheRefIsRenamedIntoPlaceNeverWrittenThroughALink) {
  const fs::path main = folder / "refs" / "main";
  const fs::path outside = scratch.path() / "outside";
  for (const bool dangling : {false, true}) {
    SCOPED_TRACE(dangling ? "dangling" : "to a file");
    // The previous round leaves a regular file at refs/main, so refs/ is cleared before a new link
    // is planted.
    fs::remove_all(main.parent_path());
    fs::remove(outside);
    if (!dangling) write(outside, "precious");
    fs::create_directories(main.parent_path());
    fs::create_symlink(outside, main);
    ASSERT_EQ(write_ref("c2"), "ok");
    EXPECT_FALSE(fs::is_symlink(main));
    EXPECT_EQ(base::read_small_file(main), "c2");
    // In the dangling round the target must still be missing: a write through the link would have
    // created it.
    EXPECT_EQ(base::read_small_file(outside), dangling ? std::nullopt : std::optional<std::string>("precious"));
    // The second write meets a regular file instead of a link, so both kinds of replacement are
    // covered.
    ASSERT_EQ(write_ref("c3"), "ok");
    EXPECT_EQ(base::read_small_file(main), "c3");
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(main.parent_path())) left.push_back(entry.path());
    EXPECT_EQ(left, std::vector<fs::path>{main}) << "a temporary file was left behind";
  }
}

// Another run's temporary file in refs/ is never removed nor written, whatever its
// name: not the one that this process's id once gave (which a run with the same id in
// another PID namespace, sharing the cache, has too), nor one of the names used now.
TEST_F(CacheOnDisk, AnotherRunsTemporaryFileInRefsIsLeftAlone) {
  const fs::path refs = folder / "refs";
  // The second name begins with ".main-", the prefix write_main_ref gives to its own random names.
  const std::string theirs[] = {".main." + std::to_string(::getpid()) + ".tmp", ".main-0123456789abcdef"};
  for (const std::string& temporary : theirs) write(refs / temporary, "their commit");
  for (const char* commit : {"c1", "c2"}) {  // refs/main made, then replaced
    ASSERT_EQ(write_ref(commit), "ok") << commit;
    EXPECT_EQ(base::read_small_file(refs / "main"), commit);
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(refs)) left.insert(entry.path().filename());
    EXPECT_EQ(left, (std::set<std::string>{"main", theirs[0], theirs[1]})) << commit;
    for (const std::string& temporary : theirs) EXPECT_EQ(base::read_small_file(refs / temporary), "their commit");
  }
}

// Each new file renamed over refs/main had a random name of its own: a fixed one, left
// behind by a run killed before its rename, would stand in the way of every later run.
TEST_F(CacheOnDisk, EachReplacementOfTheRefComesFromANewRandomName) {
  ASSERT_EQ(write_ref("c0"), "ok");  // so that the next two are renamed over it
  const RenamedAwayIn renamed(folder / "refs");
  ASSERT_EQ(write_ref("c1"), "ok");
  ASSERT_EQ(write_ref("c2"), "ok");
  EXPECT_EQ(base::read_small_file(folder / "refs" / "main"), "c2");
  const std::vector<std::string> names = renamed.names();
  ASSERT_EQ(names.size(), 2u) << testing::PrintToString(names);
  EXPECT_NE(names[0], names[1]);
  for (const std::string& temporary : names) {
    EXPECT_TRUE(temporary.starts_with(".main-")) << temporary;
    EXPECT_EQ(temporary.size(), 6u + 16u) << temporary;
    EXPECT_EQ(temporary.find_first_not_of("0123456789abcdef", 6), std::string::npos) << temporary;
  }
}

TEST_F(CacheOnDisk, ARefThatIsNoRegularFileNamesNoCommit) {
  write(folder / "blobs" / "e", "x");
  // With a live link under c1, a lookup that accepted any of the refs below as "c1" would find the
  // file, so each miss is due to the ref.
  ASSERT_EQ(link("c1", "m", "e"), "ok");
  const fs::path main = folder / "refs" / "main";
  fs::create_directories(main.parent_path());
  ASSERT_EQ(::mkfifo(main.c_str(), 0600), 0);
  EXPECT_EQ(cached("m"), std::nullopt);  // returns at once: nothing writes to the FIFO
  fs::remove(main);
  fs::create_directory(main);
  EXPECT_EQ(cached("m"), std::nullopt);
  fs::remove(main);
  write(scratch.path() / "commit", "c1");
  fs::create_symlink(scratch.path() / "commit", main);
  EXPECT_EQ(cached("m"), std::nullopt);  // a link is not followed, even to a commit
}

TEST_F(CacheOnDisk, AnExistingFileAtTheSnapshotIsLeftAlone) {
  const fs::path snapshot = snapshot_at("c1", "m");
  write(snapshot, "mine");
  EXPECT_EQ(link("c1", "m", "e"), "ok");
  EXPECT_FALSE(fs::is_symlink(snapshot));
  EXPECT_EQ(base::read_small_file(snapshot), "mine");
}

// Each folder made on the way to a snapshot link or to refs/main is flushed in its
// parent before the step returns, and the link's folder after the link; a second
// pass makes nothing and flushes nothing. (refs/ itself is flushed after the rename
// by base::replace_file.)
TEST_F(CacheOnDisk, EveryFolderMadeForTheLinkOrTheRefIsFlushedInItsParent) {
  write(folder / "blobs" / "e", "content");
  test_support::RecordingFolderFlush flushes(folder);
  auto root = CacheFolder::open_root(scratch.path(), MissingFolder::leave, flushes);
  ASSERT_TRUE(std::holds_alternative<CacheFolder>(root));
  auto opened = std::get<CacheFolder>(root).open_folder(name);
  ASSERT_TRUE(std::holds_alternative<CacheFolder>(opened));
  const CacheFolder& repository = std::get<CacheFolder>(opened);
  // Each entry lists what the flushed folder held at that moment, so it also proves order:
  // "m.gguf" is present when "sub" is flushed, hence the link was made first. "refs" appears only
  // in the last entry because write_main_ref runs after link_snapshot.
  const std::vector<std::string> first = {
      "flush .: blobs snapshots",       "flush snapshots: c1",           "flush snapshots/c1: sub",
      "flush snapshots/c1/sub: m.gguf", "flush .: blobs refs snapshots",
  };
  // The folders are kept between the passes. In the second, link_snapshot finds the link alive and
  // returns before its flush, and open_folder finds each folder already there.
  for (const auto& expected : {first, std::vector<std::string>{}}) {
    flushes.calls.clear();
    ASSERT_TRUE(std::holds_alternative<SnapshotEntry>(link_snapshot(repository, "c1", "sub/m.gguf", "e")));
    ASSERT_EQ(write_main_ref(repository, "c1"), std::nullopt);
    EXPECT_EQ(flushes.calls, expected);
  }
}

TEST_F(CacheOnDisk, FailuresAreInputOutputErrors) {
  write(folder / "refs", "a file where the directory belongs");
  EXPECT_EQ(write_ref("c1"), "I/O error Not a directory (os error 20)");

  write(folder / "snapshots", "a file where the directory belongs");
  EXPECT_EQ(link("c1", "m", "e"), "I/O error Not a directory (os error 20)");
}

// A link planted in place of a folder is refused by the lookup, the link and the
// ref alike, naming it; nothing is made where it leads. What a link in place of a
// folder is refused for is CacheFolder's (cache_folder_test.cpp): here one row per
// way that each step walks to its folder.
TEST_F(CacheOnDisk, ALinkInPlaceOfAFolderIsRefusedByEveryStep) {
  const fs::path elsewhere = scratch.path() / "elsewhere";
  const std::string commit = "c1";
  write(folder / "blobs" / "e", "content");
  const struct {
    std::string planted;        // below the repository folder
    bool lookup, linking, ref;  // refused by cached_file, link_snapshot, write_main_ref
  } cases[] = {
      {"refs", true, false, true},
      {"snapshots/c1/sub", true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.planted);
    for (const char* gone : {"refs", "snapshots"}) fs::remove_all(folder / gone);
    fs::remove_all(elsewhere);
    fs::create_directory(elsewhere);
    write(elsewhere / "main", commit);
    fs::create_directories((folder / c.planted).parent_path());
    fs::create_directory_symlink(elsewhere, folder / c.planted);
    if (c.planted != "refs") write(folder / "refs" / "main", commit);
    const std::string refused = "I/O error " + (folder / c.planted).string() + ": a symbolic link, not a folder";

    auto found = cached_file(root(), name, "sub/m.gguf");
    ASSERT_EQ(std::holds_alternative<HubError>(found), c.lookup);
    if (c.lookup) {
      EXPECT_EQ(hub_error_text(std::get<HubError>(found)), refused);
    }
    EXPECT_EQ(link(commit, "sub/m.gguf", "e"), c.linking ? refused : "ok");
    EXPECT_EQ(write_ref(commit), c.ref ? refused : "ok");
    std::vector<fs::path> inside;
    for (const auto& entry : fs::recursive_directory_iterator(elsewhere)) inside.push_back(entry.path());
    EXPECT_EQ(inside, std::vector<fs::path>{elsewhere / "main"});
    EXPECT_EQ(base::read_small_file(elsewhere / "main"), commit);
  }
}

// Another user of the root planted a link in place of the repository folder itself,
// to a folder that looks cached: the lookup refuses it, naming it. (The client's own
// opening of that folder is CacheFolder::open_folder, cache_folder_test.cpp's.)
TEST_F(CacheOnDisk, TheLookupRefusesALinkInPlaceOfTheRepositoryFolder) {
  const fs::path elsewhere = scratch.path() / "elsewhere";
  write(elsewhere / "refs" / "main", "c1");
  write(elsewhere / "snapshots" / "c1" / "m.gguf", "theirs");
  fs::remove_all(folder);
  fs::create_directory_symlink(elsewhere, folder);
  auto found = cached_file(root(), name, "m.gguf");
  ASSERT_TRUE(std::holds_alternative<HubError>(found));
  EXPECT_EQ(hub_error_text(std::get<HubError>(found)),
            "I/O error " + folder.string() + ": a symbolic link, not a folder");
}

TEST_F(CacheOnDisk, AMissingRepositoryFolderIsNoCachedFile) {
  EXPECT_EQ(cached("m"), std::nullopt);
  EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
}  // namespace rr::model
