#include "base/secret_pages.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "base/secret_box.h"
#include "base/secret_text.h"
#include "test_support/child_ending.h"

namespace rr::base {
namespace {

using Key = SecretBox<std::array<uint8_t, 32>>;

// What /proc/self/smaps says of the mapping that holds an address.
struct MappingFacts {
  bool mapped = false;
  size_t locked_kib = 0;   // its "Locked:" field
  bool lock_flag = false;  // "lo" among its VmFlags
  bool dont_dump = false;  // "dd" among its VmFlags
};

MappingFacts mapping_holding(const void* address) {
  const auto at = reinterpret_cast<uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  MappingFacts facts;
  for (std::string line; std::getline(smaps, line);) {
    std::istringstream fields(line);
    std::string first;
    fields >> first;
    if (first.empty()) continue;
    if (first.back() != ':') {  // a mapping's first line: "start-end perms offset ..."
      if (facts.mapped) break;
      const size_t dash = first.find('-');
      facts.mapped =
          at >= std::stoul(first.substr(0, dash), nullptr, 16) && at < std::stoul(first.substr(dash + 1), nullptr, 16);
    } else if (facts.mapped && first == "Locked:") {
      fields >> facts.locked_kib;
    } else if (facts.mapped && first == "VmFlags:") {
      for (std::string flag; fields >> flag;) {
        facts.lock_flag = facts.lock_flag || flag == "lo";
        facts.dont_dump = facts.dont_dump || flag == "dd";
      }
    }
  }
  return facts;
}

bool share_page(const void* a, const void* b) {
  const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  return reinterpret_cast<uintptr_t>(a) / page == reinterpret_cast<uintptr_t>(b) / page;
}

size_t nonzero_bytes(const void* at, size_t size) {
  const volatile unsigned char* bytes = static_cast<const unsigned char*>(at);
  size_t left = 0;
  for (size_t i = 0; i < size; ++i) left += bytes[i] != 0 ? 1 : 0;
  return left;
}

// Whether /proc/self/smaps shows a page that this test maps, locks and marks itself as
// locked and left out of dumps: not so under user-mode emulation, where the emulator's
// own pages are what the kernel sees.
bool page_flags_are_seen() {
  const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  void* probe = ::mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (probe == MAP_FAILED) return false;
  const bool marked = ::madvise(probe, page, MADV_DONTDUMP) == 0 && ::syscall(SYS_mlock, probe, page) == 0;
  const MappingFacts facts = mapping_holding(probe);
  const bool seen = marked && facts.lock_flag && facts.dont_dump;
  if (::munmap(probe, page) != 0) ADD_FAILURE() << "munmap of the probe page failed";
  return seen;
}

class SecretPages : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!page_flags_are_seen())
      GTEST_SKIP() << "this process's own page flags are not what /proc shows here (as under user-mode emulation)";
  }
};

// Text longer than a chunk of secret pages: it always lies on pages of its own.
const std::string kLongSecret(64 * 1024, 's');

// Secret text, small and large, and a fixed-size secret: each lies on pages that are
// locked and left out of core dumps while it lives.
TEST_F(SecretPages, LiveSecretsAreLockedAndLeftOutOfDumps) {
  const SecretText small = SecretText::copy_of("a phrase of twelve words");
  const SecretText large = SecretText::copy_of(kLongSecret);
  Key key;
  key->fill(0xA5);
  for (const void* secret : {static_cast<const void*>(small.view().data()),
                             static_cast<const void*>(large.view().data()), static_cast<const void*>(key->data())}) {
    const MappingFacts facts = mapping_holding(secret);
    ASSERT_TRUE(facts.mapped);
    EXPECT_TRUE(facts.lock_flag);
    EXPECT_GE(facts.locked_kib, 4u);
    EXPECT_TRUE(facts.dont_dump);
  }
}

// Two secrets on one page: the first that goes leaves the page locked for the other,
// wiped where it lay; the page goes, unlocked, with the last.
TEST_F(SecretPages, APageStaysLockedUntilItsLastSecretGoes) {
  std::optional<SecretText> text = SecretText::copy_of("a drop code");
  std::optional<Key> key(std::in_place);
  (*key)->fill(0x5A);
  const char* text_lay = text->view().data();
  const size_t text_size = text->view().size();
  const uint8_t* key_lay = (*key)->data();
  ASSERT_TRUE(share_page(text_lay, key_lay));

  text.reset();
  EXPECT_EQ(nonzero_bytes(text_lay, text_size), 0u);
  MappingFacts facts = mapping_holding(text_lay);
  EXPECT_TRUE(facts.lock_flag);
  EXPECT_TRUE(facts.dont_dump);
  EXPECT_EQ(nonzero_bytes(key_lay, 32), 32u);

  key.reset();
  facts = mapping_holding(key_lay);
  EXPECT_FALSE(facts.lock_flag);
  EXPECT_FALSE(facts.dont_dump);
}

// What a child process saw of a secret made under a memory-lock limit.
struct LimitedChild {
  bool text_whole = false;
  bool locked = false;
  bool dont_dump = false;
};

// Makes a secret in a child process that runs as the user nobody (whom no capability
// lets past the limit) under the memory-lock limit `limit`; returns what it saw,
// nothing when it failed or ended otherwise, and all it wrote on standard output and
// standard error.
std::pair<std::optional<LimitedChild>, std::string> secret_under_lock_limit(rlim_t limit) {
  int seen[2], written[2];
  if (::pipe(seen) != 0 || ::pipe(written) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(seen[0]);
    ::close(written[0]);
    if (::dup2(written[1], STDOUT_FILENO) < 0 || ::dup2(written[1], STDERR_FILENO) < 0) ::_exit(1);
    const rlimit lock_limit{limit, limit};
    if (::setrlimit(RLIMIT_MEMLOCK, &lock_limit) != 0 || !test_support::become_nobody_if_root()) ::_exit(1);
    const SecretText text = SecretText::copy_of(kLongSecret);
    const MappingFacts facts = mapping_holding(text.view().data());
    const LimitedChild result{.text_whole = text.view() == kLongSecret,
                              .locked = facts.lock_flag && facts.locked_kib > 0,
                              .dont_dump = facts.dont_dump};
    ::_exit(facts.mapped && ::write(seen[1], &result, sizeof result) == sizeof result ? 0 : 1);
  }
  ::close(seen[1]);
  ::close(written[1]);
  LimitedChild result;
  const bool read_whole = child > 0 && ::read(seen[0], &result, sizeof result) == sizeof result;
  std::string output;
  char buffer[4096];
  for (ssize_t got; (got = ::read(written[0], buffer, sizeof buffer)) > 0;) output.append(buffer, got);
  ::close(seen[0]);
  ::close(written[0]);
  int status = 0;
  const bool ended_well =
      child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return {read_whole && ended_well ? std::optional(result) : std::nullopt, output};
}

// Under the usual limit the pages are locked; where the limit refuses (EPERM at 0,
// ENOMEM below the pages' size), the secret goes on unlocked, and nothing is said.
TEST_F(SecretPages, ARefusedLockGoesOnUnlockedWithoutAWord) {
  const struct {
    rlim_t limit;
    bool locked;
  } cases[] = {{8 << 20, true}, {0, false}, {4096, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    const auto [seen, output] = secret_under_lock_limit(c.limit);
    ASSERT_TRUE(seen.has_value()) << output;
    EXPECT_TRUE(seen->text_whole);
    EXPECT_EQ(seen->locked, c.locked);
    EXPECT_TRUE(seen->dont_dump);
    EXPECT_EQ(output, "");
  }
}

}  // namespace
}  // namespace rr::base
