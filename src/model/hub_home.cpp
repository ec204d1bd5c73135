/*
 * Finds the user's home folder, the cache root below it and the stored token. HOME comes first and
 * the user database is the fallback; the other two functions build on the home folder their caller
 * passes in.
 */
#include "model/hub_home.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "base/posix_io.h"
#include "base/text.h"

namespace rr::model {
namespace {

std::optional<std::filesystem::path> user_database_home() {
  long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // Doubles the buffer while the entry does not fit, up to 1 MiB: from 16384 bytes that is six
  // doublings. On failure `found` stays null.
  while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
    buffer.resize(buffer.size() * 2);
  if (found == nullptr || found->pw_dir == nullptr || *found->pw_dir == '\0') return std::nullopt;
  // The entry's strings lie in `buffer`, so the path has to copy the text before the function
  // returns.
  return std::filesystem::path(found->pw_dir);
}

}  // namespace

std::optional<std::filesystem::path> home_folder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return std::filesystem::path(home);
  return user_database_home();
}

std::filesystem::path default_cache_root(const std::filesystem::path& home) {
  return home / ".cache" / "huggingface" / "hub";
}

std::optional<std::string> read_token(const std::filesystem::path& home) {
  std::optional<std::string> content = base::read_small_file(home / ".cache" / "huggingface" / "token");
  if (!content) return std::nullopt;
  std::string token(base::trim(*content));
  // Checked after trimming, so a final newline is fine but one inside the token rejects it.
  // Without the cast, bytes from 0x80 up could be negative and count as control characters.
  const bool header_safe = std::none_of(token.begin(), token.end(),
                                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
  if (token.empty() || !header_safe) return std::nullopt;
  return token;
}

}  // namespace rr::model
