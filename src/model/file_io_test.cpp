/*
 * Tests how cache files and cache folders are opened inside a scratch cache, after links, dangling
 * links, FIFOs, folders or plain files have been planted at the names to be opened. Results are
 * turned into text, so that one table can hold successes and exact error messages side by side.
 * The checks cover what a call returned and also what is left on disk, including the place a link
 * led to. Later tests cover permissions, a folder swapped after it was opened, the cache root and
 * flushing.
 */
#include "model/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "test_support/scratch_cache_folder.h"
#include "test_support/scratch_folder.h"

namespace rr::model {
namespace {

namespace fs = std::filesystem;

// Gives the error text, or "opened " and the folder's path, so that a failed comparison prints
// what really happened.
std::string text_of(const std::variant<CacheFolder, HubError>& opened) {
  if (const auto* error = std::get_if<HubError>(&opened)) return hub_error_text(*error);
  return "opened " + std::get<CacheFolder>(opened).path().string();
}

// A lookup has a third outcome besides a folder and an error: an empty optional, written as
// "nothing".
std::string text_of(const std::variant<std::optional<CacheFolder>, HubError>& found) {
  if (const auto* error = std::get_if<HubError>(&found)) return hub_error_text(*error);
  const auto& folder = std::get<std::optional<CacheFolder>>(found);
  return folder ? "opened " + folder->path().string() : "nothing";
}

// GoogleTest builds a new fixture for each test, so what one test plants is not there for the
// next.
class FileIoTest : public ::testing::Test {
 protected:
  test_support::ScratchCacheFolder cache{"models--o--n"};
  // Refers into `cache`, and members are initialised in the order they are declared, so this must
  // stay below it.
  const CacheFolder& folder = cache.folder();
};

TEST_F(FileIoTest, ACacheFileIsOpenedAsItIsOrMadeAnew) {
  const fs::path existing = folder.path() / "existing";
  // The temporary stream is closed at the end of the statement, so the bytes are in the file
  // before it is opened again.
  std::ofstream(existing, std::ios::binary) << "kept";
  auto opened = open_cache_file(folder, "existing", O_WRONLY | O_APPEND);
  ASSERT_TRUE(std::holds_alternative<base::FileDescriptor>(opened));
  // The flags hold no O_TRUNC, so opening an existing regular file must leave its content alone.
  EXPECT_EQ(base::read_small_file(existing), "kept");
  EXPECT_TRUE(std::holds_alternative<base::FileDescriptor>(open_cache_file(folder, "fresh", O_WRONLY)));
  EXPECT_TRUE(fs::is_regular_file(folder.path() / "fresh"));
}

// What stands at the name of a cache file, opened the two ways the cache opens its
// files (the lock write-only, the part file for reading and appending): a link is
// removed and a new empty file made in its place, whatever it leads to; a FIFO is
// never waited on, and nothing but a regular file is opened.
TEST_F(FileIoTest, ACacheFileIsNeverOpenedThroughALinkNorAFifo) {
  constexpr int kLock = O_WRONLY;
  constexpr int kPart = O_RDWR | O_APPEND;
  // The text expected when the open itself succeeds and the file type is what rules the file out.
  const auto not_regular = [&](const std::string& name) {
    return "I/O error " + (folder.path() / name).string() + ": not a regular file";
  };
  // The same FIFO fails in two ways. A write-only open that does not wait gets error 6 (ENXIO)
  // when nobody reads, while Linux lets a FIFO be opened for reading and writing, so there only
  // the check for a regular file refuses it. A folder cannot be opened for writing at all, which
  // is error 21 (EISDIR).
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
    // The target lies outside the repository folder and has a name of its own for each case, so a
    // write that went through the link would show up there.
    const fs::path outside = cache.root() / ("outside-" + c.name);
    if (c.standing == "link") std::ofstream(outside, std::ios::binary) << "precious";
    // For "dangling link" the target was not written above, so the link leads to nothing.
    if (c.standing == "link" || c.standing == "dangling link") fs::create_symlink(outside, path);
    if (c.standing == "fifo") {
      // No process holds the other end of this FIFO, so a plain write-only open would hang.
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    }
    if (c.standing == "folder") fs::create_directory(path);

    auto opened = open_cache_file(folder, c.name, c.flags);  // would block on the FIFO if it waited
    if (const auto* error = std::get_if<HubError>(&opened)) {
      EXPECT_EQ(hub_error_text(*error), c.outcome);
      continue;
    }
    // Reached only when the open succeeded, so a case that expected a failure text fails here.
    EXPECT_EQ("made anew", c.outcome);
    const base::FileDescriptor& file = std::get<base::FileDescriptor>(opened);
    struct stat status {};
    ASSERT_EQ(::fstat(file.get(), &status), 0);
    // Size 0 shows that the descriptor belongs to a new file and not to the target, which holds
    // "precious" in the "link" cases.
    EXPECT_EQ(status.st_size, 0);
    ASSERT_EQ(base::write_fully(file.get(), "new bytes"), 0);
    EXPECT_FALSE(fs::is_symlink(path));
    EXPECT_TRUE(fs::is_regular_file(path));
    EXPECT_EQ(base::read_small_file(path), "new bytes");
    // The target of a link keeps its bytes, and the target of a dangling link must still not
    // exist, which reads as nullopt.
    EXPECT_EQ(base::read_small_file(outside),
              c.standing == "link" ? std::optional<std::string>("precious") : std::nullopt);
  }
}

// What stands at the name of a folder below the root: a folder is entered, nothing
// is made into one, and a link is refused whatever it leads to.
TEST_F(FileIoTest, NoFolderBelowTheRootIsEnteredThroughALink) {
  const fs::path elsewhere = cache.root() / "elsewhere";
  fs::create_directory(elsewhere);
  std::ofstream(cache.root() / "file") << "a file";
  fs::create_directory(folder.path() / "folder");
  fs::create_directory_symlink(elsewhere, folder.path() / "to-folder");
  fs::create_symlink(cache.root() / "file", folder.path() / "to-file");
  fs::create_symlink(cache.root() / "nowhere", folder.path() / "dangling");
  // A relative target is resolved from the folder that holds the link, so this one leads to the
  // real sibling "folder" and must be refused all the same.
  fs::create_symlink("folder", folder.path() / "relative");
  std::ofstream(folder.path() / "regular") << "a file";
  ASSERT_EQ(::mkfifo((folder.path() / "fifo").c_str(), 0600), 0);
  const auto link = [&](const std::string& name) {
    return "I/O error " + (folder.path() / name).string() + ": a symbolic link, not a folder";
  };
  const std::string opened = "opened " + folder.path().string() + "/";
  // The two calls differ where no folder and no link stands at the name. For "missing",
  // open_folder makes the folder and find_folder reports nothing; for a regular file or a FIFO,
  // open_folder fails with error 20 (ENOTDIR) and find_folder again reports nothing.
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
    // symlink_status looks at the name itself; a plain exists() would follow "dangling" and call
    // it absent.
    const bool existed = fs::exists(fs::symlink_status(folder.path() / c.name));
    // The lookup has to run before open_folder, which makes "missing" and would change the answer.
    EXPECT_EQ(text_of(folder.find_folder(c.name)), c.find);
    EXPECT_EQ(fs::exists(fs::symlink_status(folder.path() / c.name)), existed) << "the lookup made something";
    EXPECT_EQ(text_of(folder.open_folder(c.name)), c.open);
  }
  // Nothing may have been made through "to-folder" or, below, at the target of "dangling".
  EXPECT_TRUE(fs::is_empty(elsewhere));
  EXPECT_FALSE(fs::exists(cache.root() / "nowhere"));
}

TEST_F(FileIoTest, NewFoldersHaveAllPermissionsLessTheMask) {
  for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}}) {
    // to_string writes the mask in decimal, so 022 gives "made-18" and 077 gives "made-63".
    const std::string name = "made-" + std::to_string(mask);
    // The mask belongs to the whole process. It is put back before the first ASSERT, which would
    // leave the test early and let the changed mask reach later tests.
    const mode_t previous = ::umask(mask);
    const auto made = folder.open_folder(name);
    ::umask(previous);
    ASSERT_TRUE(std::holds_alternative<CacheFolder>(made)) << text_of(made);
    struct stat status {};
    ASSERT_EQ(::stat((folder.path() / name).c_str(), &status), 0);
    // With mask 022 the mode must be 0777 & ~022 = 0755, and with 077 it must be 0700. Comparing
    // under 07777 also catches a stray set-id or sticky bit.
    EXPECT_EQ(status.st_mode & 07777, 0777 & ~mask) << name;
  }
}

// Once open, a folder is the folder it was: renaming it away and planting a link in
// its place changes nothing for what is made in it.
TEST_F(FileIoTest, AFolderSwappedForALinkOnceOpenIsNotFollowed) {
  const fs::path elsewhere = cache.root() / "elsewhere";
  fs::create_directory(elsewhere);
  auto opened = folder.open_folder("blobs");
  ASSERT_TRUE(std::holds_alternative<CacheFolder>(opened));
  const CacheFolder& blobs = std::get<CacheFolder>(opened);
  // From here on the path "blobs" leads to `elsewhere`, while the open `blobs` must still mean the
  // folder now called "moved".
  fs::rename(folder.path() / "blobs", folder.path() / "moved");
  fs::create_directory_symlink(elsewhere, folder.path() / "blobs");
  ASSERT_TRUE(std::holds_alternative<base::FileDescriptor>(open_cache_file(blobs, "e.lock", O_WRONLY)));
  EXPECT_TRUE(blobs.has("e.lock"));
  EXPECT_TRUE(fs::is_regular_file(folder.path() / "moved" / "e.lock"));
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

// The cache root itself may be a link, and is followed; only the default root is made.
TEST(CacheRoot, IsFollowedThroughALinkAndMadeOnlyWhenAsked) {
  // A bare scratch folder is used because this test opens the root itself, through a link and at a
  // path that does not exist yet.
  test_support::ScratchFolder scratch;
  const fs::path real = scratch.path() / "real";
  fs::create_directory(real);
  fs::create_directory_symlink(real, scratch.path() / "linked");
  auto root = CacheFolder::open_root(scratch.path() / "linked", false);
  ASSERT_TRUE(std::holds_alternative<CacheFolder>(root));
  EXPECT_TRUE(std::holds_alternative<CacheFolder>(std::get<CacheFolder>(root).open_folder("models--o--n")));
  // The folder was made by way of "linked" and has to appear in the real folder behind it.
  EXPECT_TRUE(fs::is_directory(real / "models--o--n"));

  const fs::path missing = scratch.path() / "home" / ".cache" / "hub";
  auto refused = CacheFolder::open_root(missing, false);
  ASSERT_TRUE(std::holds_alternative<HubError>(refused));
  EXPECT_EQ(hub_error_text(std::get<HubError>(refused)), "I/O error No such file or directory (os error 2)");
  // Three levels are missing, and checking the topmost one shows that the refused call did not
  // make even a part of the path.
  EXPECT_FALSE(fs::exists(scratch.path() / "home"));
  EXPECT_TRUE(std::holds_alternative<CacheFolder>(CacheFolder::open_root(missing, true)));
  EXPECT_TRUE(fs::is_directory(missing));
}

TEST_F(FileIoTest, AFolderIsFlushedButTheRootIsOnlyAPlace) {
  EXPECT_EQ(folder.flush(), std::nullopt);
  auto root = CacheFolder::open_root(cache.root(), false);
  ASSERT_TRUE(std::holds_alternative<CacheFolder>(root));
  const auto error = std::get<CacheFolder>(root).flush();
  ASSERT_TRUE(error.has_value());
  // Error 9 (EBADF) is what fsync gives on Linux for a descriptor opened with O_PATH, which can be
  // used to reach entries but not to flush them.
  EXPECT_EQ(hub_error_text(*error), "I/O error Bad file descriptor (os error 9)");
}

}  // namespace
}  // namespace rr::model
