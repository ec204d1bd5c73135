#include "model/cache_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "test_support/child_ending.h"
#include "test_support/recording_folder_flush.h"
#include "test_support/scratch_cache_folder.h"
#include "test_support/scratch_folder.h"
#include "test_support/scripted_entry_calls.h"

namespace rr::model {
namespace {

namespace fs = std::filesystem;

std::string text_of(const std::variant<CacheFolder, HubError>& opened) {
  if (const auto* error = std::get_if<HubError>(&opened)) return hub_error_text(*error);
  return "opened " + std::get<CacheFolder>(opened).path().string();
}

std::string text_of(const std::variant<std::optional<CacheFolder>, HubError>& found) {
  if (const auto* error = std::get_if<HubError>(&found)) return hub_error_text(*error);
  const auto& folder = std::get<std::optional<CacheFolder>>(found);
  return folder ? "opened " + folder->path().string() : "nothing";
}

class CacheFolderTest : public ::testing::Test {
 protected:
  test_support::ScratchCacheFolder cache{"models--o--n"};
  const CacheFolder& folder = cache.folder();
};

TEST_F(CacheFolderTest, ACacheFileIsOpenedAsItIsOrMadeAnew) {
  const fs::path existing = folder.path() / "existing";
  std::ofstream(existing, std::ios::binary) << "kept";
  auto opened = open_cache_file(folder, "existing", O_WRONLY | O_APPEND);
  ASSERT_TRUE(std::holds_alternative<base::FileDescriptor>(opened));
  EXPECT_EQ(base::read_small_file(existing), "kept");
  EXPECT_TRUE(std::holds_alternative<base::FileDescriptor>(open_cache_file(folder, "fresh", O_WRONLY)));
  EXPECT_TRUE(fs::is_regular_file(folder.path() / "fresh"));
}

// What stands at the name of a cache file, opened the two ways the cache opens its
// files (the lock write-only, the part file for reading and appending): a link is
// removed and a new empty file made in its place, whatever it leads to; a FIFO is
// never waited on, and nothing but a regular file is opened.
TEST_F(CacheFolderTest, ACacheFileIsNeverOpenedThroughALinkNorAFifo) {
  constexpr int kLock = O_WRONLY;
  constexpr int kPart = O_RDWR | O_APPEND;
  const auto not_regular = [&](const std::string& name) {
    return "I/O error " + (folder.path() / name).string() + ": not a regular file";
  };
  const struct {
    std::string name;
    std::string standing;  // "link", "dangling link", "fifo" or "folder"
    int flags;
    std::string outcome;  // "made anew" or the failure's text
  } cases[] = {
      {"lock-link", "link", kLock, "made anew"},
      {"lock-dangling", "dangling link", kLock, "made anew"},
      {"lock-fifo", "fifo", kLock, "I/O error No such device or address (os error 6)"},
      {"part-link", "link", kPart, "made anew"},
      {"part-dangling", "dangling link", kPart, "made anew"},
      {"part-fifo", "fifo", kPart, not_regular("part-fifo")},
      {"part-folder", "folder", kPart, "I/O error Is a directory (os error 21)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = folder.path() / c.name;
    const fs::path outside = cache.root() / ("outside-" + c.name);
    if (c.standing == "link") std::ofstream(outside, std::ios::binary) << "precious";
    if (c.standing == "link" || c.standing == "dangling link") fs::create_symlink(outside, path);
    if (c.standing == "fifo") {
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    }
    if (c.standing == "folder") fs::create_directory(path);

    auto opened = open_cache_file(folder, c.name, c.flags);  // would block on the FIFO if it waited
    if (const auto* error = std::get_if<HubError>(&opened)) {
      EXPECT_EQ(hub_error_text(*error), c.outcome);
      continue;
    }
    EXPECT_EQ("made anew", c.outcome);
    const base::FileDescriptor& file = std::get<base::FileDescriptor>(opened);
    struct stat status = {};
    ASSERT_EQ(::fstat(file.get(), &status), 0);
    EXPECT_EQ(status.st_size, 0);
    ASSERT_EQ(base::write_fully(file.get(), "new bytes"), 0);
    EXPECT_FALSE(fs::is_symlink(path));
    EXPECT_TRUE(fs::is_regular_file(path));
    EXPECT_EQ(base::read_small_file(path), "new bytes");
    EXPECT_EQ(base::read_small_file(outside),
              c.standing == "link" ? std::optional<std::string>("precious") : std::nullopt);
  }
}

// A regular file at the name of a cache file that another could have written, or
// could write through a name of theirs (other names, another owner): the lock, never
// written, is opened as it is and keeps its inode, so that every run locks the same
// file; the part file, which is written, is put aside for a new one of the run's own,
// and the file it was is left byte for byte as it was. Root runs the tests, so the
// other owner is a uid that no one has.
TEST_F(CacheFolderTest, AFileOthersCanWriteIsNeverWrittenThrough) {
  constexpr uid_t kOtherOwner = 54321;
  const struct {
    std::string name;
    std::string standing;  // "hard link" or "another owner's"
    StandingFile kind;
    bool taken_as_it_is;
  } cases[] = {
      {"lock-hard-link", "hard link", StandingFile::any, true},
      {"part-hard-link", "hard link", StandingFile::own, false},
      {"lock-other-owner", "another owner's", StandingFile::any, true},
      {"part-other-owner", "another owner's", StandingFile::own, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = folder.path() / c.name;
    const fs::path outside = cache.root() / ("outside-" + c.name);
    std::ofstream(outside, std::ios::binary) << "precious";
    // The planted inode, held open to see it after its name went.
    base::FileDescriptor planted{::open(outside.c_str(), O_RDONLY | O_CLOEXEC)};
    ASSERT_TRUE(planted.valid());
    if (c.standing == "hard link") {
      fs::create_hard_link(outside, path);
    } else {
      if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another owner";
      fs::rename(outside, path);
      ASSERT_EQ(::fchown(planted.get(), kOtherOwner, kOtherOwner), 0);
    }
    struct stat planted_status = {};
    ASSERT_EQ(::fstat(planted.get(), &planted_status), 0);

    auto opened = open_cache_file(folder, c.name, O_RDWR | O_APPEND, c.kind);
    ASSERT_TRUE(std::holds_alternative<base::FileDescriptor>(opened)) << hub_error_text(std::get<HubError>(opened));
    const base::FileDescriptor& file = std::get<base::FileDescriptor>(opened);
    struct stat status = {};
    ASSERT_EQ(::fstat(file.get(), &status), 0);
    EXPECT_EQ(status.st_ino == planted_status.st_ino, c.taken_as_it_is);
    if (!c.taken_as_it_is) {
      EXPECT_EQ(status.st_size, 0);
      EXPECT_EQ(status.st_nlink, 1u);
      EXPECT_EQ(status.st_uid, ::geteuid());
      ASSERT_EQ(base::write_fully(file.get(), "model bytes"), 0);
      EXPECT_EQ(base::read_small_file(path), "model bytes");
    }
    struct stat after = {};
    ASSERT_EQ(::fstat(planted.get(), &after), 0);
    EXPECT_EQ(after.st_size, 8);
    EXPECT_EQ(after.st_mtim.tv_nsec, planted_status.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_mtim.tv_sec, planted_status.st_mtim.tv_sec);
    char bytes[16] = {};
    EXPECT_EQ(::pread(planted.get(), bytes, sizeof bytes, 0), 8);
    EXPECT_EQ(std::string(bytes), "precious");
    if (c.standing == "hard link") {
      EXPECT_EQ(base::read_small_file(outside), "precious");
    }
  }
}

// A file put aside that is back at once (planted again between the removal and the
// new open) is refused rather than written.
TEST_F(CacheFolderTest, APartFilePlantedAgainAtOnceIsRefused) {
  const fs::path outside = cache.root() / "outside";
  std::ofstream(outside, std::ios::binary) << "precious";
  fs::create_hard_link(outside, folder.path() / "e.part");
  test_support::ScriptedEntryCalls calls;
  calls.before_open = [&](int attempt) {
    if (attempt == 2) fs::create_hard_link(outside, folder.path() / "e.part");
  };
  auto root = CacheFolder::open_root(cache.root(), MissingFolder::leave, system_folder_flush(), calls);
  ASSERT_TRUE(std::holds_alternative<CacheFolder>(root));
  auto blobs = std::get<CacheFolder>(root).find_folder("models--o--n");
  ASSERT_TRUE(std::holds_alternative<std::optional<CacheFolder>>(blobs));
  calls.opens = 0;
  auto opened = open_cache_file(*std::get<std::optional<CacheFolder>>(blobs), "e.part", O_RDWR, StandingFile::own);
  ASSERT_TRUE(std::holds_alternative<HubError>(opened));
  EXPECT_EQ(hub_error_text(std::get<HubError>(opened)),
            "I/O error " + (folder.path() / "e.part").string() + ": another owner's, or with other names");
  EXPECT_EQ(base::read_small_file(outside), "precious");
}

// On a network file system, an open with O_CREAT that another node races may say
// EEXIST, and a folder made by two nodes at once may be gone again at once: each is
// tried again, kRaceAttempts times in all, and then fails with the system's text.
TEST(NetworkRaces, AFileOrFolderRacedIntoBeingIsTriedAgain) {
  const struct {
    std::string name;
    int exists_answers;
    int vanishing_makes;
    std::string lock;    // open_cache_file of the lock in the folder
    std::string folder;  // open_folder
    int opens;           // of the lock and the folder
    int makes;
  } cases[] = {
      {"no race", 0, 0, "opened", "opened", 3, 1},
      {"EEXIST once", 1, 0, "opened", "opened", 4, 1},
      {"EEXIST four times", 4, 0, "opened", "opened", 7, 1},
      {"EEXIST each time", 100, 0, "I/O error File exists (os error 17)", "opened", 7, 1},
      {"gone after its make once", 0, 1, "opened", "opened", 5, 2},
      {"gone after its make each time", 0, 100, "opened", "I/O error No such file or directory (os error 2)", 11, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::ScratchFolder scratch;
    test_support::ScriptedEntryCalls calls;
    auto root = CacheFolder::open_root(scratch.path(), MissingFolder::leave, system_folder_flush(), calls);
    ASSERT_TRUE(std::holds_alternative<CacheFolder>(root));
    calls.exists_answers = c.exists_answers;
    auto lock = open_cache_file(std::get<CacheFolder>(root), "e.lock", O_WRONLY, StandingFile::any);
    EXPECT_EQ(std::holds_alternative<HubError>(lock) ? hub_error_text(std::get<HubError>(lock)) : "opened", c.lock);
    EXPECT_EQ(fs::is_regular_file(scratch.path() / "e.lock"), c.exists_answers < 100);
    calls.exists_answers = 0;
    calls.vanishing_makes = c.vanishing_makes;
    const auto opened = std::get<CacheFolder>(root).open_folder("models--o--n");
    EXPECT_EQ(std::holds_alternative<HubError>(opened) ? hub_error_text(std::get<HubError>(opened)) : "opened",
              c.folder);
    EXPECT_EQ(fs::is_directory(scratch.path() / "models--o--n"), c.vanishing_makes < 100);
    EXPECT_EQ(calls.opens, c.opens);
    EXPECT_EQ(calls.makes, c.makes);
  }
}

// On a network file system, a folder held open may be removed by another node's make
// undone (a removed folder keeps no links, and a make in it says ENOENT): the folder
// is reached again from its parent, made again if missing, and the step tried again,
// kRaceAttempts times in all; the parents' vanishing is handled alike, up to the
// root, which is never made again. The removal is real: before each open or make of
// `entry`, `removed` (a path below the scratch folder, deepest first) is removed,
// `removals` times, and with `link` a link to an empty folder planted there.
TEST(NetworkRaces, AHeldFolderThatIsGoneIsReachedAgain) {
  const std::string repository_path = "hub/models--o--n";
  const std::string blobs_folder = repository_path + "/blobs";
  const std::string gone = "I/O error No such file or directory (os error 2)";
  const struct {
    std::string name;
    std::string entry;  // "blobs", made in the repository_path, or "e.lock", opened in blobs
    std::vector<std::string> removed;
    int removals;
    bool link;
    std::string outcome;  // "opened" or the failure's text
  } cases[] = {
      {"repository_path gone once", "blobs", {repository_path}, 1, false, "opened"},
      {"repository_path gone at four tries", "blobs", {repository_path}, 8, false, "opened"},
      {"repository_path gone each time", "blobs", {repository_path}, 100, false, gone},
      {"blobs gone once", "e.lock", {blobs_folder}, 1, false, "opened"},
      {"blobs gone each time", "e.lock", {blobs_folder}, 100, false, gone},
      {"blobs and repository_path gone", "e.lock", {blobs_folder, repository_path}, 1, false, "opened"},
      {"repository_path gone for a link",
       "blobs",
       {repository_path},
       1,
       true,
       "I/O error {scratch}/" + repository_path + ": a symbolic link, not a folder"},
      {"root gone", "blobs", {repository_path, "hub"}, 1, false, gone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::ScratchFolder scratch;
    const fs::path elsewhere = scratch.path() / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directories(scratch.path() / "hub");
    test_support::ScriptedEntryCalls calls;
    auto root = CacheFolder::open_root(scratch.path() / "hub", MissingFolder::leave, system_folder_flush(), calls);
    ASSERT_TRUE(std::holds_alternative<CacheFolder>(root));
    auto repository = std::get<CacheFolder>(root).open_folder("models--o--n");
    ASSERT_TRUE(std::holds_alternative<CacheFolder>(repository)) << text_of(repository);
    std::optional<CacheFolder> blobs;
    if (c.entry == "e.lock") {
      auto opened = std::get<CacheFolder>(repository).open_folder("blobs");
      ASSERT_TRUE(std::holds_alternative<CacheFolder>(opened)) << text_of(opened);
      blobs = std::move(std::get<CacheFolder>(opened));
    }
    int removals = c.removals;
    int steps = 0;  // opens and makes of the entry
    calls.before_entry = [&](const std::string& name) {
      if (name != c.entry) return;
      ++steps;
      if (removals == 0) return;
      --removals;
      for (const std::string& folder : c.removed) ::rmdir((scratch.path() / folder).c_str());
      if (c.link) fs::create_directory_symlink(elsewhere, scratch.path() / c.removed.front());
    };

    std::string outcome = "opened";
    if (c.entry == "blobs") {
      auto made = std::get<CacheFolder>(repository).open_folder("blobs");
      if (const auto* error = std::get_if<HubError>(&made)) outcome = hub_error_text(*error);
    } else {
      auto lock = open_cache_file(*blobs, "e.lock", O_WRONLY, StandingFile::any);
      if (const auto* error = std::get_if<HubError>(&lock)) outcome = hub_error_text(*error);
    }
    std::string expected = c.outcome;
    if (const size_t at = expected.find("{scratch}"); at != std::string::npos)
      expected.replace(at, 9, scratch.path().string());
    EXPECT_EQ(outcome, expected);
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_EQ(fs::exists(scratch.path() / "hub"), c.name != "root gone") << "the root is never made again";
    if (c.outcome == "opened") {
      // Every holder of the folder now holds the one that stands at its path.
      const CacheFolder& held = blobs ? *blobs : std::get<CacheFolder>(repository);
      EXPECT_TRUE(held.has(c.entry));
      EXPECT_TRUE(fs::exists(held.path() / c.entry));
      EXPECT_TRUE(std::get<CacheFolder>(repository).has("blobs"));
    }
    if (c.removals == 100) {
      // Each try of the make opens the entry and makes it; each try of the lock opens it.
      EXPECT_EQ(steps, (c.entry == "blobs" ? 2 : 1) * kRaceAttempts);
    }
  }
}

// What stands at the name of a folder below the root: a folder is entered, nothing
// is made into one, and a link is refused whatever it leads to.
TEST_F(CacheFolderTest, NoFolderBelowTheRootIsEnteredThroughALink) {
  const fs::path elsewhere = cache.root() / "elsewhere";
  fs::create_directory(elsewhere);
  std::ofstream(cache.root() / "file") << "a file";
  fs::create_directory(folder.path() / "folder");
  fs::create_directory_symlink(elsewhere, folder.path() / "to-folder");
  fs::create_symlink(cache.root() / "file", folder.path() / "to-file");
  fs::create_symlink(cache.root() / "nowhere", folder.path() / "dangling");
  fs::create_symlink("folder", folder.path() / "relative");
  std::ofstream(folder.path() / "regular") << "a file";
  ASSERT_EQ(::mkfifo((folder.path() / "fifo").c_str(), 0600), 0);
  const auto link = [&](const std::string& name) {
    return "I/O error " + (folder.path() / name).string() + ": a symbolic link, not a folder";
  };
  const std::string opened = "opened " + folder.path().string() + "/";
  const struct {
    std::string name;
    std::string open;  // open_folder
    std::string find;  // find_folder
  } cases[] = {
      {"missing", opened + "missing", "nothing"},
      {"folder", opened + "folder", opened + "folder"},
      {"to-folder", link("to-folder"), link("to-folder")},
      {"to-file", link("to-file"), link("to-file")},
      {"dangling", link("dangling"), link("dangling")},
      {"relative", link("relative"), link("relative")},
      {"regular", "I/O error Not a directory (os error 20)", "nothing"},
      {"fifo", "I/O error Not a directory (os error 20)", "nothing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool existed = fs::exists(fs::symlink_status(folder.path() / c.name));
    EXPECT_EQ(text_of(folder.find_folder(c.name)), c.find);
    EXPECT_EQ(fs::exists(fs::symlink_status(folder.path() / c.name)), existed) << "the lookup made something";
    EXPECT_EQ(text_of(folder.open_folder(c.name)), c.open);
  }
  EXPECT_TRUE(fs::is_empty(elsewhere));
  EXPECT_FALSE(fs::exists(cache.root() / "nowhere"));
}

TEST_F(CacheFolderTest, NewFoldersHaveAllPermissionsLessTheMask) {
  for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}}) {
    const std::string name = "made-" + std::to_string(mask);
    const mode_t previous = ::umask(mask);
    const auto made = folder.open_folder(name);
    ::umask(previous);
    ASSERT_TRUE(std::holds_alternative<CacheFolder>(made)) << text_of(made);
    struct stat status = {};
    ASSERT_EQ(::stat((folder.path() / name).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0777 & ~mask) << name;
  }
}

// Once open, a folder is the folder it was: renaming it away and planting a link in
// its place changes nothing for what is made in it.
TEST_F(CacheFolderTest, AFolderSwappedForALinkOnceOpenIsNotFollowed) {
  const fs::path elsewhere = cache.root() / "elsewhere";
  fs::create_directory(elsewhere);
  auto opened = folder.open_folder("blobs");
  ASSERT_TRUE(std::holds_alternative<CacheFolder>(opened));
  const CacheFolder& blobs = std::get<CacheFolder>(opened);
  fs::rename(folder.path() / "blobs", folder.path() / "moved");
  fs::create_directory_symlink(elsewhere, folder.path() / "blobs");
  ASSERT_TRUE(std::holds_alternative<base::FileDescriptor>(open_cache_file(blobs, "e.lock", O_WRONLY)));
  EXPECT_TRUE(blobs.has("e.lock"));
  EXPECT_TRUE(fs::is_regular_file(folder.path() / "moved" / "e.lock"));
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

// The cache root itself may be a link, and is followed; only the default root is made.
TEST(CacheRoot, IsFollowedThroughALinkAndMadeOnlyWhenAsked) {
  test_support::ScratchFolder scratch;
  const fs::path real = scratch.path() / "real";
  fs::create_directory(real);
  fs::create_directory_symlink(real, scratch.path() / "linked");
  auto root = CacheFolder::open_root(scratch.path() / "linked", MissingFolder::leave);
  ASSERT_TRUE(std::holds_alternative<CacheFolder>(root));
  EXPECT_TRUE(std::holds_alternative<CacheFolder>(std::get<CacheFolder>(root).open_folder("models--o--n")));
  EXPECT_TRUE(fs::is_directory(real / "models--o--n"));

  const fs::path missing = scratch.path() / "home" / ".cache" / "hub";
  auto refused = CacheFolder::open_root(missing, MissingFolder::leave);
  ASSERT_TRUE(std::holds_alternative<HubError>(refused));
  EXPECT_EQ(hub_error_text(std::get<HubError>(refused)), "I/O error No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(scratch.path() / "home"));
  EXPECT_TRUE(std::holds_alternative<CacheFolder>(CacheFolder::open_root(missing, MissingFolder::make)));
  EXPECT_TRUE(fs::is_directory(missing));
}

// A folder made below the root is flushed in its parent before it is handed out, so
// that it survives a power loss; a folder that is only found or opened is not.
TEST(FolderFlushes, EveryNewFolderIsFlushedInItsParentAndNothingElse) {
  test_support::ScratchFolder scratch;
  test_support::RecordingFolderFlush flushes(scratch.path());
  auto opened_root = CacheFolder::open_root(scratch.path(), MissingFolder::leave, flushes);
  ASSERT_TRUE(std::holds_alternative<CacheFolder>(opened_root));
  const CacheFolder& root = std::get<CacheFolder>(opened_root);
  fs::create_directories(scratch.path() / "models--o--n" / "refs");
  const struct {
    std::string below;  // where, below the root ("" for the root)
    std::string name;
    bool open;  // open_folder, else find_folder
    std::vector<std::string> flushes;
  } cases[] = {
      {"", "models--o--n", true, {}},
      {"", "models--x--y", false, {}},
      {"", "models--x--y", true, {"flush .: models--o--n models--x--y"}},
      {"models--o--n", "refs", true, {}},
      {"models--o--n", "blobs", false, {}},
      {"models--o--n", "blobs", true, {"flush models--o--n: blobs refs"}},
      {"models--o--n", "blobs", true, {}},
      {"models--o--n/blobs", "snapshots", true, {"flush models--o--n/blobs: snapshots"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.below + " " + c.name + (c.open ? " opened" : " found"));
    std::optional<CacheFolder> held;
    const CacheFolder* at = &root;
    for (const auto& segment : fs::path(c.below)) {
      auto next = at->open_folder(segment);
      ASSERT_TRUE(std::holds_alternative<CacheFolder>(next)) << text_of(next);
      held = std::move(std::get<CacheFolder>(next));
      at = &*held;
    }
    flushes.calls.clear();
    if (c.open) {
      EXPECT_EQ(text_of(at->open_folder(c.name)), "opened " + (at->path() / c.name).string());
    } else {
      EXPECT_EQ(text_of(at->find_folder(c.name)), "nothing");
    }
    EXPECT_EQ(flushes.calls, c.flushes);
  }
}

TEST(FolderFlushes, AFailedFlushOfANewFolderIsAnInputOutputFailure) {
  test_support::ScratchFolder scratch;
  test_support::RecordingFolderFlush flushes(scratch.path());
  flushes.failing_call = 0;
  flushes.error = EIO;
  auto root = CacheFolder::open_root(scratch.path(), MissingFolder::leave, flushes);
  ASSERT_TRUE(std::holds_alternative<CacheFolder>(root));
  EXPECT_EQ(text_of(std::get<CacheFolder>(root).open_folder("models--o--n")),
            "I/O error Input/output error (os error 5)");
  EXPECT_EQ(flushes.calls, std::vector<std::string>{"flush .: models--o--n"});
  EXPECT_TRUE(fs::is_directory(scratch.path() / "models--o--n"));  // nothing is rolled back
}

// The default root is made with its missing parents, each new folder flushed in its
// parent; an existing root makes no flush.
TEST(FolderFlushes, AMadeRootIsFlushedInItsParentsAndCanBeFlushedItself) {
  test_support::ScratchFolder scratch;
  test_support::RecordingFolderFlush flushes(scratch.path());
  const fs::path root = scratch.path() / "home" / ".cache" / "huggingface" / "hub";
  fs::create_directory(scratch.path() / "home");
  auto made = CacheFolder::open_root(root, MissingFolder::make, flushes);
  ASSERT_TRUE(std::holds_alternative<CacheFolder>(made)) << text_of(made);
  EXPECT_EQ(flushes.calls, (std::vector<std::string>{"flush home: .cache", "flush home/.cache: huggingface",
                                                     "flush home/.cache/huggingface: hub"}));
  flushes.calls.clear();
  ASSERT_TRUE(std::holds_alternative<CacheFolder>(std::get<CacheFolder>(made).open_folder("models--o--n")));
  EXPECT_EQ(flushes.calls, std::vector<std::string>{"flush home/.cache/huggingface/hub: models--o--n"});
  flushes.calls.clear();
  EXPECT_EQ(std::get<CacheFolder>(made).flush(), std::nullopt);
  EXPECT_EQ(flushes.calls, std::vector<std::string>{"flush home/.cache/huggingface/hub: models--o--n"});
  flushes.calls.clear();
  ASSERT_TRUE(std::holds_alternative<CacheFolder>(CacheFolder::open_root(root, MissingFolder::make, flushes)));
  EXPECT_EQ(flushes.calls, std::vector<std::string>{});

  fs::remove_all(scratch.path() / "home" / ".cache");
  flushes.failing_call = 1;
  flushes.error = EIO;
  EXPECT_EQ(text_of(CacheFolder::open_root(root, MissingFolder::make, flushes)),
            "I/O error Input/output error (os error 5)");
  EXPECT_EQ(flushes.calls, (std::vector<std::string>{"flush home: .cache", "flush home/.cache: huggingface"}));
  EXPECT_FALSE(fs::exists(root.parent_path() / "hub"));
}

// A root that its user may search and write but not read cannot be flushed: it is
// opened only as a place, and a folder made in it is used unflushed. Root may read
// anything, so the steps run as nobody in a child process.
TEST(FolderFlushes, ARootItsUserMayNotReadIsUsedUnflushed) {
  test_support::ScratchFolder scratch;
  const fs::path root = scratch.path() / "root";
  fs::create_directory(root);
  fs::permissions(scratch.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::permissions(root, fs::perms::all & ~(fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read));
  const auto as_nobody = [&]() -> std::string {
    if (!test_support::become_nobody_if_root()) return "cannot become nobody";
    test_support::RecordingFolderFlush flushes(scratch.path());
    auto opened = CacheFolder::open_root(root, MissingFolder::leave, flushes);
    if (!std::holds_alternative<CacheFolder>(opened)) return "root: " + text_of(opened);
    const CacheFolder& place = std::get<CacheFolder>(opened);
    if (auto error = place.flush()) return "root flush: " + hub_error_text(*error);
    auto repository = place.open_folder("models--o--n");
    if (!std::holds_alternative<CacheFolder>(repository)) return "repository: " + text_of(repository);
    auto blobs = std::get<CacheFolder>(repository).open_folder("blobs");
    if (!std::holds_alternative<CacheFolder>(blobs)) return "blobs: " + text_of(blobs);
    std::string outcome = "flushes:";
    for (const std::string& call : flushes.calls) outcome += " [" + call + "]";
    return outcome;
  };
  EXPECT_EQ(test_support::signal_that_ended([&] {
              const std::string outcome = as_nobody();
              if (outcome != "flushes: [flush root/models--o--n: blobs]") {
                std::fprintf(stderr, "as nobody: %s\n", outcome.c_str());
                ::_exit(1);
              }
            }),
            0);
  EXPECT_TRUE(fs::is_directory(root / "models--o--n" / "blobs"));
}

}  // namespace
}  // namespace rr::model
