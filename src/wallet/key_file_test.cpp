#include "wallet/key_file.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "base/posix_io.h"
#include "test_support/child_ending.h"
#include "test_support/read_file.h"
#include "test_support/scratch_folder.h"

namespace rr::wallet {
namespace {

namespace fs = std::filesystem;

using test_support::read_file;

constexpr std::string_view kContents = "0xac0974bec39a17e36ba4a6b4d238ff944bacb478cbed5efcae784d7bf4f2ff80\n";

// What stands at a name: its type and mode, its owner, and the bytes of a regular file
// or the target of a link.
using Entry = std::tuple<mode_t, uid_t, std::string>;

class KeyFile : public ::testing::Test {
 protected:
  test_support::ScratchFolder scratch;

  std::string path(std::string_view name) const { return (scratch.path() / name).string(); }

  static mode_t mode_of(const std::string& file) {
    struct stat status = {};
    EXPECT_EQ(::stat(file.c_str(), &status), 0);
    return status.st_mode & 07777;
  }

  static void write(const std::string& file, std::string_view contents, mode_t mode = 0644) {
    std::ofstream(file, std::ios::binary) << contents;
    EXPECT_EQ(::chmod(file.c_str(), mode), 0) << file;
  }

  // Everything below the scratch folder, looked at without opening anything but
  // regular files and without following a link.
  std::map<std::string, Entry> snapshot() const {
    std::map<std::string, Entry> entries;
    add_entries(scratch.path(), entries);
    return entries;
  }
  void add_entries(const fs::path& folder, std::map<std::string, Entry>& entries) const {
    for (const auto& entry : fs::directory_iterator(folder)) {
      struct stat status = {};
      EXPECT_EQ(::lstat(entry.path().c_str(), &status), 0) << entry.path();
      std::string body;
      if (S_ISREG(status.st_mode)) body = read_file(entry.path());
      if (S_ISLNK(status.st_mode)) body = fs::read_symlink(entry.path()).string();
      entries[entry.path().lexically_relative(scratch.path()).string()] = {status.st_mode, status.st_uid, body};
      if (S_ISDIR(status.st_mode)) add_entries(entry.path(), entries);
    }
  }

  // Removes everything below the scratch folder.
  void clear() const {
    for (const auto& entry : fs::directory_iterator(scratch.path())) fs::remove_all(entry.path());
  }
};

TEST_F(KeyFile, NewFileIsOwnerOnlyWhateverTheUmask) {
  for (mode_t mask : {mode_t{022}, mode_t{0}, mode_t{0277}}) {
    std::string file = path("key-" + std::to_string(mask));
    mode_t previous = ::umask(mask);
    std::optional<KeyFileError> error = write_key_file(file, kContents);
    ::umask(previous);
    ASSERT_FALSE(error.has_value()) << mask;
    EXPECT_EQ(read_file(file), kContents);
    EXPECT_EQ(mode_of(file), 0600u) << mask;
  }
}

// A regular file at the path, or a link that leads nowhere or to a regular file, is
// replaced by a new file of the process's own, mode 0600: never written into, never
// followed. Whatever it led to, and everything else beside it, stays as it was, and no
// other file is left.
TEST_F(KeyFile, WhatMayStandAtThePathIsReplacedAndNothingElseChanges) {
  const std::string key = path("key");
  const struct {
    std::string label;
    std::function<void()> plant;
  } cases[] = {
      {"nothing", [] {}},
      {"a regular file", [&] { write(key, std::string(500, 'x')); }},
      {"a second link of a file",
       [&] {
         write(path("other-link"), "old");
         ASSERT_EQ(::link(path("other-link").c_str(), key.c_str()), 0);
       }},
      {"a link to a file", [&] { ASSERT_EQ(::symlink(path("target").c_str(), key.c_str()), 0); }},
      {"a relative link to a file", [&] { ASSERT_EQ(::symlink("target", key.c_str()), 0); }},
      {"a link to a link to a file",
       [&] {
         ASSERT_EQ(::symlink(path("target").c_str(), path("to-target").c_str()), 0);
         ASSERT_EQ(::symlink(path("to-target").c_str(), key.c_str()), 0);
       }},
      {"a link to nothing", [&] { ASSERT_EQ(::symlink(path("nowhere").c_str(), key.c_str()), 0); }},
      {"a relative link to nothing", [&] { ASSERT_EQ(::symlink("nowhere", key.c_str()), 0); }},
      {"a link to itself", [&] { ASSERT_EQ(::symlink(key.c_str(), key.c_str()), 0); }},
      {"a link through a file as if it were a folder", [&] { ASSERT_EQ(::symlink("target/key", key.c_str()), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    clear();
    write(path("target"), "theirs");
    c.plant();
    std::map<std::string, Entry> before = snapshot();
    EXPECT_EQ(write_key_file(key, kContents), std::nullopt);
    std::map<std::string, Entry> after = snapshot();
    EXPECT_EQ(after["key"], (Entry{S_IFREG | 0600, ::geteuid(), std::string(kContents)}));
    after.erase("key");
    before.erase("key");
    EXPECT_EQ(after, before);
  }
}

TEST_F(KeyFile, UnusablePathsAreCreateFailures) {
  ASSERT_EQ(::mkdir(path("folder").c_str(), 0755), 0);
  const struct {
    std::string path;
    int error_number;
  } cases[] = {
      {path("missing/key"), ENOENT},
      {"", ENOENT},
      {scratch.path().string(), EISDIR},
      {path(""), EISDIR},
      {path("missing/"), EISDIR},
      {path("folder/"), EISDIR},
      {path(std::string(300, 'k')), ENAMETOOLONG},
  };
  const std::map<std::string, Entry> before = snapshot();
  for (const auto& c : cases) {
    std::optional<KeyFileError> error = write_key_file(c.path, kContents);
    EXPECT_TRUE(error.has_value()) << c.path;
    if (error) {
      EXPECT_EQ(error->kind, KeyFileErrorKind::create) << c.path;
      EXPECT_EQ(error->system_error, base::os_error_text(c.error_number)) << c.path;
    }
    EXPECT_EQ(snapshot(), before) << c.path;
  }
}

// What is no key file is refused, whether it stands at the path or a link there leads
// to it: a folder with EISDIR; a FIFO (an open would block), a device or a socket with
// EEXIST. So is a link that leads through a descriptor link of /proc (as /dev/stdout
// does), even to a regular file: replacing it would take the system's link away. What
// stands at the path and what it leads to stay as they were: nothing is opened,
// changed or left.
TEST_F(KeyFile, WhatIsNoKeyFileIsRefusedAndLeftAsItIs) {
  const std::string key = path("key");
  auto make_socket = [](const std::string& at) {
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(at.size(), sizeof address.sun_path);
    at.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(socket);
  };
  // Only a privileged user may make a device (the numbers of /dev/null and of a loop device).
  auto make_device = [](const std::string& at, mode_t type, dev_t numbers) {
    return ::mknod(at.c_str(), type | 0666, numbers) == 0;
  };
  auto link_to = [&](const std::string& target) {
    return [&, target] { return ::symlink(target.c_str(), key.c_str()) == 0; };
  };
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0644), 0);
  ASSERT_EQ(::mkdir(path("folder").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("/dev/null", path("to-null").c_str()), 0);
  make_socket(path("socket"));
  const bool devices = make_device(path("block"), S_IFBLK, makedev(7, 0));
  // A descriptor on a regular file, reached through /proc and through /dev/fd.
  const int regular = ::open(path("regular").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(regular, 0);
  const std::string descriptor = std::to_string(regular);
  struct Case {
    std::string label;
    std::function<bool()> plant;  // false: it cannot be made here
    int error_number;
  };
  const std::vector<Case> cases = {
      {"a FIFO", [&] { return ::mkfifo(key.c_str(), 0644) == 0; }, EEXIST},
      {"a socket",
       [&] {
         make_socket(key);
         return true;
       },
       EEXIST},
      {"a character device", [&] { return make_device(key, S_IFCHR, makedev(1, 3)); }, EEXIST},
      {"a block device", [&] { return make_device(key, S_IFBLK, makedev(7, 0)); }, EEXIST},
      {"a folder", [&] { return ::mkdir(key.c_str(), 0755) == 0; }, EISDIR},
      {"a link to a character device", link_to("/dev/null"), EEXIST},
      {"a link to a link to a device", link_to(path("to-null")), EEXIST},
      {"a link to a FIFO", link_to(path("fifo")), EEXIST},
      {"a relative link to a FIFO", link_to("fifo"), EEXIST},
      {"a link to a socket", link_to(path("socket")), EEXIST},
      {"a link to a block device", [&] { return devices && link_to(path("block"))(); }, EEXIST},
      {"a link to a folder", link_to(path("folder")), EISDIR},
      {"a link to the root folder", link_to("/"), EISDIR},
      {"a link to a descriptor of a regular file", link_to("/proc/self/fd/" + descriptor), EEXIST},
      {"the same through /dev/fd", link_to("/dev/fd/" + descriptor), EEXIST},
      {"a link to standard output", link_to("/dev/stdout"), EEXIST},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (!c.plant()) {
      std::cout << "left out, as it cannot be made here: " << c.label << "\n";
      continue;
    }
    const std::map<std::string, Entry> before = snapshot();
    std::optional<KeyFileError> error = write_key_file(key, kContents);
    EXPECT_TRUE(error.has_value());
    if (error) {
      EXPECT_EQ(error->kind, KeyFileErrorKind::create);
      EXPECT_EQ(error->system_error, base::os_error_text(c.error_number));
    }
    EXPECT_EQ(snapshot(), before);
    fs::remove_all(key);
  }
  // The key path itself a descriptor link of /proc.
  const std::map<std::string, Entry> before = snapshot();
  std::optional<KeyFileError> error = write_key_file("/proc/self/fd/" + descriptor, kContents);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->system_error, base::os_error_text(EEXIST));
  EXPECT_EQ(snapshot(), before);
  ::close(regular);
}

// Whether the user may write is the user's own question: a key file they may not
// write, or a folder they may not write in, is refused with EACCES and left as it was.
// Root passes permission checks, so as root the steps run as nobody, in a child.
TEST_F(KeyFile, WhatTheUserMayNotWriteIsRefused) {
  fs::permissions(scratch.path(), fs::perms(0755));  // so that nobody may look in
  const bool root = ::geteuid() == 0;
  ASSERT_EQ(::mkdir(path("locked").c_str(), 0555), 0);
  ASSERT_EQ(::mkdir(path("open").c_str(), 0755), 0);
  write(path("open/old.key"), "old", 0400);
  if (root) {
    ASSERT_EQ(::chown(path("open").c_str(), test_support::kNobody, test_support::kNobody), 0);
    ASSERT_EQ(::chown(path("open/old.key").c_str(), test_support::kNobody, test_support::kNobody), 0);
  }
  const std::map<std::string, Entry> before = snapshot();
  for (const std::string& key : {path("locked/node.key"), path("open/old.key")}) {
    EXPECT_EQ(test_support::signal_that_ended([&] {
                if (!test_support::become_nobody_if_root()) ::_exit(1);
                const std::optional<KeyFileError> error = write_key_file(key, kContents);
                const std::string outcome = error ? key_file_error_text(*error, key) : "written\n";
                if (outcome != "Couldn't create " + key + ": Permission denied (os error 13)\n") {
                  std::fprintf(stderr, "as nobody: %s", outcome.c_str());
                  ::_exit(1);
                }
              }),
              0)
        << key;
    EXPECT_EQ(snapshot(), before) << key;
  }
}

TEST(KeyFileErrorMessage, IsExactAndKeepsThePathAsGiven) {
  EXPECT_EQ(key_file_error_text(KeyFileError::create(ENOENT), "no/such \"dir\"/key"),
            "Couldn't create no/such \"dir\"/key: No such file or directory (os error 2)\n");
}

// What a failed step of putting the key file in place says: that the path could not
// take it, that the key was not written, or that it is in place but may not survive.
TEST(KeyFileErrorMessage, SaysWhatEachStepOfPuttingItInPlaceLeft) {
  using base::ReplaceError;
  const struct {
    ReplaceError failure;
    std::string_view message;
  } cases[] = {
      {ReplaceError::name(EIO), "Couldn't create k: Input/output error (os error 5)\n"},
      {ReplaceError::create(EACCES), "Couldn't create k: Permission denied (os error 13)\n"},
      {ReplaceError::mode(EPERM), "Couldn't create k: Operation not permitted (os error 1)\n"},
      {ReplaceError::write(ENOSPC), "Couldn't write to k: No space left on device (os error 28)\n"},
      {ReplaceError::flush(EIO), "Couldn't write to k: Input/output error (os error 5)\n"},
      {ReplaceError::close(EDQUOT), "Couldn't write to k: Disk quota exceeded (os error 122)\n"},
      {ReplaceError::rename(EISDIR), "Couldn't create k: Is a directory (os error 21)\n"},
      {ReplaceError::flush_folder(EIO),
       "Couldn't flush the folder of k: Input/output error (os error 5); the key may not survive a power cut\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(key_file_error_text(KeyFileError::replace_failed(c.failure), "k"), c.message) << c.message;
}

}  // namespace
}  // namespace rr::wallet
