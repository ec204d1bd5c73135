/*
 * Checks where the Hub client looks by default, using the real environment, the user database and
 * token files in scratch folders. HomeVariable changes HOME for the whole process, so it must live
 * as long as the calls under test and put the old value back for later tests. The token tests need
 * no HOME, since read_token takes the home folder as an argument.
 */
#include "model/hub_home.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "test_support/scratch_folder.h"

namespace rr::model {
namespace {

namespace fs = std::filesystem;

// Sets HOME (or unsets it) for one test and puts the old value back after it.
class HomeVariable {
 public:
  explicit HomeVariable(const char* value) {
    // Copied into a string before HOME changes, because setenv and unsetenv may invalidate the
    // pointer getenv gave.
    if (const char* old = std::getenv("HOME")) old_ = old;
    if (value)
      ::setenv("HOME", value, 1);
    else
      ::unsetenv("HOME");
  }
  ~HomeVariable() {
    if (old_)
      ::setenv("HOME", old_->c_str(), 1);
    else
      ::unsetenv("HOME");
  }

 private:
  // Empty optional means HOME was unset, which the destructor restores as unset and not as an
  // empty value.
  std::optional<std::string> old_;
};

std::optional<fs::path> user_database_home() {
  const passwd* entry = ::getpwuid(::getuid());
  if (entry == nullptr || entry->pw_dir == nullptr || *entry->pw_dir == '\0') return std::nullopt;
  return fs::path(entry->pw_dir);
}

TEST(HomeFolder, HomeVariableWhenSetAndNotEmpty) {
  HomeVariable home("/some/home");
  EXPECT_EQ(home_folder(), fs::path("/some/home"));
  EXPECT_EQ(default_cache_root(*home_folder()), fs::path("/some/home/.cache/huggingface/hub"));
}

TEST(HomeFolder, UserDatabaseWhenHomeIsEmptyOrUnset) {
  // The cast gives both list elements the type const char*; a bare nullptr would leave the loop's
  // list without a common type.
  for (const char* value : {"", static_cast<const char*>(nullptr)}) {
    HomeVariable home(value);
    EXPECT_EQ(home_folder(), user_database_home());
  }
}

TEST(Token, TrimmedContentOfTheTokenFile) {
  // White space goes only at the ends. A line break or NUL inside refuses the whole token instead
  // of cutting it short. The NUL case passes its length, 6, as the literal alone would end at
  // "hf".
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"hf_abc\n", "hf_abc"},
      {" \t hf_abc \r\n", "hf_abc"},
      {"", std::nullopt},
      {" \n\t", std::nullopt},
      {"hf_abc\r\nX-Injected: 1", std::nullopt},
      {std::string("hf\0abc", 6), std::nullopt},
  };
  for (const auto& [content, token] : cases) {
    test_support::ScratchFolder home;
    fs::create_directories(home.path() / ".cache" / "huggingface");
    std::ofstream(home.path() / ".cache" / "huggingface" / "token", std::ios::binary) << content;
    EXPECT_EQ(read_token(home.path()), token) << content;
  }
}

TEST(Token, NoneWithoutAReadableFile) {
  test_support::ScratchFolder home;
  EXPECT_EQ(read_token(home.path()), std::nullopt);
  // A folder now stands at the token's path: it exists but is not a regular file.
  fs::create_directories(home.path() / ".cache" / "huggingface" / "token");
  EXPECT_EQ(read_token(home.path()), std::nullopt);
}

}  // namespace
}  // namespace rr::model
