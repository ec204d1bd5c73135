#include "wallet/key_file.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "base/posix_io.h"

namespace rr::wallet {
namespace {

constexpr std::string_view kContents = "0xac0974bec39a17e36ba4a6b4d238ff944bacb478cbed5efcae784d7bf4f2ff80\n";

class KeyFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/rr-key-file-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    folder_ = name;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string path(std::string_view name) const { return folder_ + "/" + std::string(name); }

  static std::string contents_of(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
  }
  static mode_t mode_of(const std::string& file) {
    struct stat status {};
    EXPECT_EQ(::stat(file.c_str(), &status), 0);
    return status.st_mode & 07777;
  }

  std::string folder_;
};

TEST_F(KeyFile, NewFileIsOwnerOnlyWhateverTheUmask) {
  for (mode_t mask : {mode_t{022}, mode_t{0}, mode_t{0277}}) {
    std::string file = path("key-" + std::to_string(mask));
    mode_t previous = ::umask(mask);
    std::optional<KeyFileError> error = write_key_file(file, kContents);
    ::umask(previous);
    ASSERT_FALSE(error.has_value()) << mask;
    EXPECT_EQ(contents_of(file), kContents);
    EXPECT_EQ(mode_of(file), 0600u) << mask;
  }
}

TEST_F(KeyFile, ExistingFileIsOverwrittenAndRestricted) {
  std::string file = path("old");
  std::ofstream(file) << std::string(500, 'x');
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  ASSERT_FALSE(write_key_file(file, kContents).has_value());
  EXPECT_EQ(contents_of(file), kContents);
  EXPECT_EQ(mode_of(file), 0600u);
}

TEST_F(KeyFile, UnusablePathsAreCreateFailures) {
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0644), 0);
  const struct {
    std::string path;
    int error_number;
  } cases[] = {
      {path("missing/key"), ENOENT},
      {folder_, EISDIR},
      {path(""), EISDIR},
      {path("missing/"), EISDIR},
      {path(std::string(300, 'k')), ENAMETOOLONG},
      {path("fifo"), EEXIST},  // neither opened (it would block) nor changed
  };
  for (const auto& c : cases) {
    std::optional<KeyFileError> error = write_key_file(c.path, kContents);
    ASSERT_TRUE(error.has_value()) << c.path;
    EXPECT_EQ(error->kind, KeyFileErrorKind::create) << c.path;
    EXPECT_EQ(error->system_error, base::os_error_text(c.error_number)) << c.path;
  }
  EXPECT_EQ(mode_of(path("fifo")), 0644u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 1);  // the FIFO alone
}

TEST_F(KeyFile, LinkAtThePathIsReplacedNotFollowed) {
  std::string target = path("target");
  std::ofstream(target) << "theirs";
  ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
  ASSERT_EQ(::symlink(target.c_str(), path("to-target").c_str()), 0);
  // To a file, through a second link, to nothing, and to itself (which leads nowhere).
  for (const std::string& link_target : {target, path("to-target"), path("nowhere"), path("link")}) {
    std::string link = path("link");
    ASSERT_EQ(::symlink(link_target.c_str(), link.c_str()), 0);
    ASSERT_FALSE(write_key_file(link, kContents).has_value()) << link_target;
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(link))) << link_target;
    EXPECT_EQ(contents_of(link), kContents);
    EXPECT_EQ(mode_of(link), 0600u);
    std::filesystem::remove(link);
  }
  EXPECT_EQ(contents_of(target), "theirs");
  EXPECT_EQ(mode_of(target), 0644u);
  EXPECT_FALSE(std::filesystem::exists(path("nowhere")));
}

// A link that leads to something other than a regular file is refused as what it leads
// to would be at the path: a folder with EISDIR, a FIFO, device or socket with EEXIST.
// So is one that leads through a descriptor link of /proc (as /dev/stdout does), even
// to a regular file: replacing it would take the system's link away. The link and what
// it leads to stay as they were, and nothing is opened or left.
TEST_F(KeyFile, ALinkToWhatIsNoRegularFileIsRefusedAndLeftAsItIs) {
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0644), 0);
  ASSERT_EQ(::mkdir(path("folder").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("/dev/null", path("to-null").c_str()), 0);
  const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path("socket").size(), sizeof address.sun_path);
  path("socket").copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(socket);
  // A descriptor on a regular file, reached through /proc and through /dev/fd.
  const int regular = ::open(path("regular").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(regular, 0);
  const std::string descriptor = std::to_string(regular);
  struct Case {
    std::string label;
    std::string link_target;
    int error_number;
  };
  std::vector<Case> cases = {
      {"a character device", "/dev/null", EEXIST},
      {"a link to a device", path("to-null"), EEXIST},
      {"a FIFO", path("fifo"), EEXIST},
      {"a socket", path("socket"), EEXIST},
      {"a folder", path("folder"), EISDIR},
      {"the root folder", "/", EISDIR},
      {"a descriptor of a regular file", "/proc/self/fd/" + descriptor, EEXIST},
      {"the same through /dev/fd", "/dev/fd/" + descriptor, EEXIST},
      {"standard output", "/dev/stdout", EEXIST},
  };
  // Only a privileged user may make a block device (a loop device's numbers here).
  if (::mknod(path("block").c_str(), S_IFBLK | 0600, makedev(7, 0)) == 0)
    cases.push_back({"a block device", path("block"), EEXIST});
  auto listing = [this] {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) names.insert(entry.path().filename());
    return names;
  };
  const std::set<std::string> before = listing();
  for (const auto& c : cases) {
    const std::string link = path("link");
    ASSERT_EQ(::symlink(c.link_target.c_str(), link.c_str()), 0) << c.label;
    std::optional<KeyFileError> error = write_key_file(link, kContents);
    ASSERT_TRUE(error.has_value()) << c.label;
    EXPECT_EQ(error->kind, KeyFileErrorKind::create) << c.label;
    EXPECT_EQ(error->system_error, base::os_error_text(c.error_number)) << c.label;
    EXPECT_EQ(std::filesystem::read_symlink(link), c.link_target) << c.label;
    std::filesystem::remove(link);
    EXPECT_EQ(listing(), before) << c.label;
  }
  // The key path itself a descriptor link of /proc.
  std::optional<KeyFileError> error = write_key_file("/proc/self/fd/" + descriptor, kContents);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->system_error, base::os_error_text(EEXIST));
  EXPECT_EQ(contents_of(path("regular")), "");
  EXPECT_EQ(mode_of(path("fifo")), 0644u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path("folder")), {}), 0);
  ::close(regular);
}

TEST_F(KeyFile, ExistingFileIsReplacedNotWrittenInto) {
  // A second link to the old file keeps the old contents: the key went to a new file.
  std::string file = path("old"), other_link = path("other-link");
  std::ofstream(file) << "old";
  ASSERT_EQ(::link(file.c_str(), other_link.c_str()), 0);
  ASSERT_FALSE(write_key_file(file, kContents).has_value());
  EXPECT_EQ(contents_of(file), kContents);
  EXPECT_EQ(contents_of(other_link), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 2);  // no temporary file left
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
