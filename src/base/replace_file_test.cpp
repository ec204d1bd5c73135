#include "base/replace_file.h"

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <ostream>
#include <set>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "base/posix_io.h"
#include "test_support/child_ending.h"
#include "test_support/scratch_folder.h"

namespace rr::base {

void PrintTo(const ReplaceError& failure, std::ostream* out) {
  *out << "{step " << static_cast<int>(failure.kind) << ", errno " << failure.error_number << "}";
}

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kBytes = "new contents\n";
// The new file's mode set as given, whatever the umask (NewFile::exact_mode).
constexpr bool kExactMode = true;

// A result of a child process that replace_file never gives.
constexpr ReplaceError kChildFailed = ReplaceError::name(-1);

// Runs `replace` in a child process, so that the identity, limits and folder it sets
// stay there; returns what it returned, or kChildFailed when the child did not say.
// The child sends the result's bytes, which are the whole value.
std::optional<ReplaceError> in_child(const std::function<std::optional<ReplaceError>()>& replace) {
  static_assert(std::is_trivially_copyable_v<std::optional<ReplaceError>>);
  int ends[2];
  if (::pipe(ends) != 0) return kChildFailed;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    const std::optional<ReplaceError> failure = replace();
    ::_exit(::write(ends[1], &failure, sizeof failure) == static_cast<ssize_t>(sizeof failure) ? 0 : 1);
  }
  ::close(ends[1]);
  std::optional<ReplaceError> failure = kChildFailed;
  const ssize_t got = child > 0 ? ::read(ends[0], &failure, sizeof failure) : -1;
  ::close(ends[0]);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || status != 0 || got != static_cast<ssize_t>(sizeof failure))
    return kChildFailed;
  return failure;
}

// A way that the kernel or the file system may refuse: system call `call` fails with
// `error` when its argument `argument` has any of `bits` set.
struct Refusal {
  long call;
  unsigned argument;
  uint32_t bits;
  int error;
};

// Makes the calling process refuse as `refusal` says from now on (seccomp); false when
// it cannot. Only the low 32 bits of the argument are looked at.
bool refuse(const Refusal& refusal) {
  constexpr uint32_t kArgumentsAt = offsetof(seccomp_data, args);
  sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(refusal.call), 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kArgumentsAt + refusal.argument * uint32_t{sizeof(uint64_t)}),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, refusal.bits, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<uint32_t>(refusal.error) & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// As above for each of `refusals`, which refuse different calls or arguments.
bool refuse(const std::vector<Refusal>& refusals) {
  return std::all_of(refusals.begin(), refusals.end(), [](const Refusal& refusal) { return refuse(refusal); });
}

// Makes the calling process end at once at any of `calls`, as a kill -9 would: no
// handler runs and nothing is undone (seccomp; the process ends by SIGSYS). False when
// it cannot.
bool kill_at(const std::vector<long>& calls) {
  std::vector<sock_filter> program{BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
  for (long call : calls) {
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(call), 0, 1));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
  }
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// The system calls that rename a file onto another's name.
const std::vector<long> kRenameCalls = {
#ifdef SYS_rename
    SYS_rename,
#endif
#ifdef SYS_renameat
    SYS_renameat,
#endif
    SYS_renameat2,
};

// A file system without files that have no name (an old kernel says EISDIR), and a
// process that cannot link one (no /proc, no right to link by descriptor, or a
// container's system call filter that answers the link by descriptor with EPERM).
const struct {
  std::string label;
  std::vector<Refusal> refusals;
} kNoUnnamedFiles[] = {
    {"O_TMPFILE not supported", {{SYS_openat, 2, O_TMPFILE & ~O_DIRECTORY, EOPNOTSUPP}}},
    {"O_TMPFILE unknown", {{SYS_openat, 2, O_TMPFILE & ~O_DIRECTORY, EISDIR}}},
    {"no way to link", {{SYS_linkat, 4, AT_SYMLINK_FOLLOW | AT_EMPTY_PATH, ENOENT}}},
    {"no /proc, the link by descriptor not permitted",
     {{SYS_linkat, 4, AT_SYMLINK_FOLLOW, ENOENT}, {SYS_linkat, 4, AT_EMPTY_PATH, EPERM}}},
};

// Whether a child process can install such a refusal: a user-mode emulator (qemu-user)
// cannot.
bool refusals_work() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(refuse(kNoUnnamedFiles[0].refusals) ? 0 : 1);
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

constexpr const char* kNoRefusals = "seccomp filters cannot be installed here (as under user-mode emulation)";

class ReplaceFileTest : public ::testing::Test {
 protected:
  test_support::ScratchFolder scratch;
  int names_made = 0;

  fs::path at(const std::string& name) const { return scratch.path() / name; }
  ReplacedPath target(const std::string& name) const { return {.folder = AT_FDCWD, .path = at(name).string()}; }

  // New names "new-0", "new-1", ... in the scratch folder, counted in names_made.
  NewFile numbered(mode_t mode = 0666, bool exact_mode = false) {
    auto name = [this](std::string& made) {
      made = at("new-" + std::to_string(names_made++)).string();
      return 0;
    };
    return {.name = name, .mode = mode, .exact_mode = exact_mode};
  }

  // The same name every time.
  static NewFile fixed(const fs::path& path, mode_t mode = 0666, bool exact_mode = false) {
    auto name = [path](std::string& made) {
      made = path.string();
      return 0;
    };
    return {.name = name, .mode = mode, .exact_mode = exact_mode};
  }

  static void write(const fs::path& path, std::string_view content) {
    std::ofstream(path, std::ios::binary) << content;
  }

  static mode_t mode_of(const fs::path& path) {
    struct stat status = {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
  }

  std::set<std::string> entries(const fs::path& folder) const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
  }
};

// Whatever stands at the path is replaced by a new file of the process's own: a file,
// whoever owns it, is never written into, and a link is never followed.
TEST_F(ReplaceFileTest, WhatStandsAtThePathIsReplacedNeverWrittenIntoOrFollowed) {
  write(at("target"), "theirs");
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> place;
  };
  std::vector<Case> cases = {
      {"nothing", [](const fs::path&) {}},
      {"file",
       [&](const fs::path& path) {
         write(path, "old");
         fs::create_hard_link(path, at("second-link"));
       }},
      {"link", [&](const fs::path& path) { fs::create_symlink(at("target"), path); }},
      {"dangling-link", [&](const fs::path& path) { fs::create_symlink(at("nowhere"), path); }},
  };
  std::set<std::string> left{"second-link", "target"};
  // Only root may give a file to another user.
  if (::geteuid() == 0) {
    cases.push_back({"others-file", [&](const fs::path& path) {
                       write(path, "old");
                       fs::permissions(path, fs::perms(0666));
                       ASSERT_EQ(::chown(path.c_str(), test_support::kNobody, test_support::kNobody), 0);
                     }});
  } else {
    std::cout << "another user's file is left out: only root may make one\n";
  }
  for (const auto& c : cases) {
    c.place(at(c.name));
    EXPECT_EQ(replace_file(target(c.name), numbered(), kBytes), std::nullopt) << c.name;
    struct stat status = {};
    EXPECT_EQ(::lstat(at(c.name).c_str(), &status), 0) << c.name;
    EXPECT_TRUE(S_ISREG(status.st_mode)) << c.name;
    EXPECT_EQ(status.st_uid, ::geteuid()) << c.name;
    EXPECT_EQ(read_small_file(at(c.name)), kBytes) << c.name;
    left.insert(c.name);
  }
  EXPECT_EQ(read_small_file(at("target")), "theirs");
  EXPECT_EQ(read_small_file(at("second-link")), "old");
  EXPECT_EQ(entries(scratch.path()), left);
}

TEST_F(ReplaceFileTest, TheModeIsTheGivenOneLessTheUmaskUnlessExact) {
  const struct {
    mode_t mode;
    bool exact_mode;
    mode_t umask;
    mode_t expected;
  } cases[] = {
      {0666, false, 022, 0644}, {0666, false, 0, 0666}, {0600, false, 0277, 0400},
      {0600, true, 0277, 0600}, {0600, true, 0, 0600},
  };
  for (const auto& c : cases) {
    const std::string name =
        "mode-" + std::to_string(c.mode) + "-" + std::to_string(c.exact_mode) + "-" + std::to_string(c.umask);
    write(at(name), "old");
    const mode_t previous = ::umask(c.umask);
    const std::optional<ReplaceError> failure = replace_file(target(name), numbered(c.mode, c.exact_mode), kBytes);
    ::umask(previous);
    EXPECT_EQ(failure, std::nullopt) << name;
    EXPECT_EQ(mode_of(at(name)), c.expected) << name;
    EXPECT_EQ(read_small_file(at(name)), kBytes) << name;
  }
}

TEST_F(ReplaceFileTest, RandomNamesArePrefixedAndDiffer) {
  const std::function<int(std::string&)> name = random_names(".key-");
  std::set<std::string> made;
  for (int i = 0; i < 8; ++i) {
    std::string one;
    ASSERT_EQ(name(one), 0);
    EXPECT_TRUE(one.starts_with(".key-")) << one;
    EXPECT_EQ(one.size(), 5u + 16u) << one;
    EXPECT_EQ(one.find_first_not_of("0123456789abcdef", 5), std::string::npos) << one;
    made.insert(one);
  }
  EXPECT_EQ(made.size(), 8u);
}

TEST_F(ReplaceFileTest, NamesAreResolvedAgainstTheFolderDescriptor) {
  FileDescriptor readable{::open(scratch.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  // A folder opened only as a place cannot be flushed: the flush is left out.
  FileDescriptor place{::open(scratch.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
  ASSERT_TRUE(readable.valid() && place.valid());
  const ReplacedPath targets[] = {{.folder = readable.get(), .path = "file"},
                                  {.folder = place.get(), .path = "file", .flush_folder = false}};
  for (const ReplacedPath& replaced : targets) {
    write(at("file"), "old");  // so that the new file needs a name of its own
    EXPECT_EQ(replace_file(replaced, fixed(".new"), kBytes), std::nullopt) << replaced.flush_folder;
    EXPECT_EQ(read_small_file(at("file")), kBytes);
    EXPECT_EQ(entries(scratch.path()), std::set<std::string>{"file"});
    fs::remove(at("file"));
  }
}

TEST_F(ReplaceFileTest, ABareNameIsInTheWorkingFolder) {
  write(at("file"), "old");  // so that the new file needs a name of its own
  const std::optional<ReplaceError> failure = in_child([&]() -> std::optional<ReplaceError> {
    if (::chdir(scratch.path().c_str()) != 0) return kChildFailed;
    return replace_file({.folder = AT_FDCWD, .path = "file"}, fixed(".file.tmp"), kBytes);
  });
  EXPECT_EQ(failure, std::nullopt);
  EXPECT_EQ(read_small_file(at("file")), kBytes);
  EXPECT_EQ(entries(scratch.path()), std::set<std::string>{"file"});
}

// Each failure names its step, and what stood at the path stays as it was, with no
// new file beside it.
TEST_F(ReplaceFileTest, FailuresNameTheirStepAndLeaveNoNewFile) {
  fs::create_directory(at("folder"));
  write(at("kept"), "old");
  fs::create_directory(at("read-only"));
  write(at("read-only/kept"), "old");
  fs::permissions(at("read-only"), fs::perms(0555));
  fs::permissions(scratch.path(), fs::perms(0755));  // so that nobody may look in
  const NewFile no_name{.name = [](std::string&) { return EMFILE; }};
  const NewFile taken{.name = [this](std::string& name) {
    ++names_made;
    name = at("kept").string();
    return 0;
  }};
  const struct {
    std::string label;
    std::function<std::optional<ReplaceError>()> replace;
    ReplaceError expected;
  } cases[] = {
      {"a missing folder", [&] { return replace_file(target("missing/kept"), fixed(at("missing/.new")), kBytes); },
       ReplaceError::create(ENOENT)},
      {"a folder at the path", [&] { return replace_file(target("folder"), numbered(), kBytes); },
       ReplaceError::rename(EISDIR)},
      {"no name to be had", [&] { return replace_file(target("kept"), no_name, kBytes); }, ReplaceError::name(EMFILE)},
      {"every name taken", [&] { return replace_file(target("kept"), taken, kBytes); }, ReplaceError::create(EEXIST)},
      {"a read-only folder",
       [&] {
         return in_child([&]() -> std::optional<ReplaceError> {
           if (!test_support::become_nobody_if_root()) return kChildFailed;
           return replace_file(target("read-only/kept"), fixed(at("read-only/.new")), kBytes);
         });
       },
       ReplaceError::create(EACCES)},
      {"a file size limit",
       [&] {
         return in_child([&]() -> std::optional<ReplaceError> {
           const rlimit limit{4, 4};
           if (::signal(SIGXFSZ, SIG_IGN) == SIG_ERR || ::setrlimit(RLIMIT_FSIZE, &limit) != 0) return kChildFailed;
           return replace_file(target("kept"), numbered(), kBytes);
         });
       },
       ReplaceError::write(EFBIG)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.replace(), c.expected) << c.label;
  EXPECT_EQ(names_made, 1 + kNameAttempts);  // the folder at the path, and every name taken (children count their own)
  EXPECT_EQ(entries(scratch.path()), (std::set<std::string>{"folder", "kept", "read-only"}));
  EXPECT_EQ(entries(at("folder")), std::set<std::string>{});
  EXPECT_EQ(entries(at("read-only")), std::set<std::string>{"kept"});
  EXPECT_EQ(read_small_file(at("kept")), "old");
  EXPECT_EQ(read_small_file(at("read-only/kept")), "old");
}

// Whatever the step, its failure reads as the system's text for its errno: the
// callers say which step it was in their own words.
TEST(ReplaceErrorText, IsTheSystemsTextForTheErrno) {
  EXPECT_EQ(replace_error_text(ReplaceError::create(EACCES)), "Permission denied (os error 13)");
  EXPECT_EQ(replace_error_text(ReplaceError::write(ENOSPC)), "No space left on device (os error 28)");
  EXPECT_EQ(replace_error_text(ReplaceError::flush_folder(EIO)), "Input/output error (os error 5)");
}

// Where no file without a name can be had, the new file has its name from the start,
// and the outcome is the same.
TEST_F(ReplaceFileTest, WithoutUnnamedFilesTheNewFileIsNamedFromTheStart) {
  if (!refusals_work()) GTEST_SKIP() << kNoRefusals;
  for (const auto& c : kNoUnnamedFiles) {
    write(at("file"), "old");
    const std::optional<ReplaceError> failure = in_child([&]() -> std::optional<ReplaceError> {
      if (!refuse(c.refusals)) return kChildFailed;
      return replace_file(target("file"), numbered(0600, kExactMode), kBytes);
    });
    EXPECT_EQ(failure, std::nullopt) << c.label;
    EXPECT_EQ(read_small_file(at("file")), kBytes) << c.label;
    EXPECT_EQ(mode_of(at("file")), 0600u) << c.label;
    EXPECT_EQ(entries(scratch.path()), std::set<std::string>{"file"}) << c.label;
    // A failure removes the named new file as well.
    fs::create_directory(at("folder"));
    EXPECT_EQ(in_child([&]() -> std::optional<ReplaceError> {
                if (!refuse(c.refusals)) return kChildFailed;
                return replace_file(target("folder"), numbered(), kBytes);
              }),
              (ReplaceError::rename(EISDIR)))
        << c.label;
    EXPECT_EQ(entries(scratch.path()), (std::set<std::string>{"file", "folder"})) << c.label;
    fs::remove(at("folder"));
  }
}

// On the named way, a name that is taken is never opened: the file there stays as it
// was and the next name is made. A write that fails removes the new file, and only it.
TEST_F(ReplaceFileTest, TheNamedWayOpensNoTakenNameAndRemovesItsFileAfterAFailedWrite) {
  if (!refusals_work()) GTEST_SKIP() << kNoRefusals;
  const struct {
    std::string label;
    std::optional<rlimit> file_size_limit;
    std::optional<ReplaceError> expected;
    std::string at_the_path;
  } cases[] = {
      {"written", std::nullopt, std::nullopt, std::string(kBytes)},
      {"a failing write", rlimit{4, 4}, ReplaceError::write(EFBIG), "old"},
  };
  for (const auto& way : kNoUnnamedFiles) {
    for (const auto& c : cases) {
      const std::string label = way.label + ", " + c.label;
      for (const auto& entry : fs::directory_iterator(scratch.path())) fs::remove_all(entry.path());
      write(at("file"), "old");
      write(at("new-0"), "theirs");  // the first name made is taken
      const std::optional<ReplaceError> failure = in_child([&]() -> std::optional<ReplaceError> {
        if (!refuse(way.refusals)) return kChildFailed;
        if (c.file_size_limit &&
            (::signal(SIGXFSZ, SIG_IGN) == SIG_ERR || ::setrlimit(RLIMIT_FSIZE, &*c.file_size_limit) != 0))
          return kChildFailed;
        return replace_file(target("file"), numbered(0600, kExactMode), kBytes);
      });
      EXPECT_EQ(failure, c.expected) << label;
      EXPECT_EQ(entries(scratch.path()), (std::set<std::string>{"file", "new-0"})) << label;
      EXPECT_EQ(read_small_file(at("file")), c.at_the_path) << label;
      EXPECT_EQ(read_small_file(at("new-0")), "theirs") << label;
    }
  }
}

// A kill -9, which nothing can hold back or undo, at each system call that puts the
// new file in place. Where nothing stood at the path, the unnamed new file is linked
// straight onto it: the path then holds nothing or the whole new file, and nothing is
// beside it. Over an old file, the new one has a name of its own from its link to its
// rename (no system call links over a name): a kill between the two leaves it there,
// whole. On the named way, the new file has its name from the start: a kill leaves it
// there as far as it was written.
TEST_F(ReplaceFileTest, AKillLeavesOnlyWhatEachWayAllows) {
  if (!refusals_work()) GTEST_SKIP() << kNoRefusals;
  using Entries = std::map<std::string, std::string>;
  const std::string bytes(kBytes);
  const std::vector<Refusal> unnamed;
  const std::vector<Refusal> named = kNoUnnamedFiles[0].refusals;
  const struct {
    std::string label;
    std::vector<Refusal> way;
    bool old_file;
    std::vector<long> killed_at;
    int ended_by;  // 0: not killed, the new file is in place
    Entries left;
  } cases[] = {
      {"unnamed, nothing at the path, killed writing", unnamed, false, {SYS_write}, SIGSYS, {}},
      {"unnamed, nothing at the path, killed linking", unnamed, false, {SYS_linkat}, SIGSYS, {}},
      {"unnamed, nothing at the path, no rename made", unnamed, false, kRenameCalls, 0, {{"file", bytes}}},
      {"unnamed, an old file, killed linking", unnamed, true, {SYS_linkat}, SIGSYS, {{"file", "old"}}},
      {"unnamed, an old file, killed renaming", unnamed, true, kRenameCalls, SIGSYS, {{"file", "old"}, {"new", bytes}}},
      {"named, nothing at the path, killed writing", named, false, {SYS_write}, SIGSYS, {{"new", ""}}},
      {"named, nothing at the path, killed flushing", named, false, {SYS_fsync}, SIGSYS, {{"new", bytes}}},
      {"named, nothing at the path, killed renaming", named, false, kRenameCalls, SIGSYS, {{"new", bytes}}},
      {"named, an old file, killed renaming", named, true, kRenameCalls, SIGSYS, {{"file", "old"}, {"new", bytes}}},
  };
  const NewFile fixed_name = fixed(at("new"), 0600, kExactMode);
  for (const auto& c : cases) {
    for (const auto& entry : fs::directory_iterator(scratch.path())) fs::remove_all(entry.path());
    if (c.old_file) write(at("file"), "old");
    const int ended_by = test_support::signal_that_ended([&] {
      if (!refuse(c.way) || !kill_at(c.killed_at)) ::_exit(1);
      if (replace_file(target("file"), fixed_name, kBytes)) ::_exit(2);
    });
    EXPECT_EQ(ended_by, c.ended_by) << c.label;
    Entries left;
    for (const std::string& name : entries(scratch.path())) left[name] = read_small_file(at(name)).value_or("?");
    EXPECT_EQ(left, c.left) << c.label;
  }
}

// SIGTERM, SIGINT, SIGHUP or SIGQUIT while the new file exists waits until it is renamed
// onto the path or removed, and then ends the process: no new file is ever left. Here
// the signal comes as the new file is named, after its bytes were written.
TEST_F(ReplaceFileTest, ATerminationSignalWaitsUntilTheNewFileIsInPlaceOrGone) {
  struct Way {
    std::string label;
    std::vector<Refusal> refusals;
  };
  std::vector<Way> ways{{"unnamed", {}}};
  if (refusals_work()) {
    for (const auto& c : kNoUnnamedFiles) ways.push_back({c.label, c.refusals});
  } else {
    std::cout << "the ways without unnamed files are left out: " << kNoRefusals << "\n";
  }
  for (const Way& way : ways) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
      for (const std::string name : {"file", "folder"}) {  // a folder at the path fails the rename
        const std::string label = way.label + ", signal " + std::to_string(signal) + ", " + name;
        fs::remove_all(at("file"));
        fs::remove_all(at("folder"));
        if (name == "folder") {
          fs::create_directory(at(name));
        } else {
          write(at(name), "old");
        }
        auto name_and_raise = [&](std::string& made) {
          made = at("new").string();
          return ::raise(signal);
        };
        const NewFile interrupted{.name = name_and_raise, .mode = 0600, .exact_mode = kExactMode};
        const int ended_by = test_support::signal_that_ended([&] {
          if (!refuse(way.refusals)) ::_exit(1);
          (void)replace_file(target(name), interrupted, kBytes);
          ::_exit(2);  // not reached: the signal ends the process as replace_file returns
        });
        EXPECT_EQ(ended_by, signal) << label;
        EXPECT_EQ(entries(scratch.path()), std::set<std::string>{name}) << label;
        if (name == "file") {
          EXPECT_EQ(read_small_file(at(name)), kBytes) << label;
        }
      }
    }
  }
}

}  // namespace
}  // namespace rr::base
