#pragma once
// Where the Hub client looks by default: the home folder, the default cache
// root below it and the token file beside that.

#include <filesystem>
#include <optional>
#include <string>

namespace rr::model {

/// `HOME` when it is set and not empty, otherwise the user database's home
/// folder for the real user id; nothing when neither gives one.
[[nodiscard]] std::optional<std::filesystem::path> home_folder();

/// <home>/.cache/huggingface/hub
[[nodiscard]] std::filesystem::path default_cache_root(const std::filesystem::path& home);

/// The token in <home>/.cache/huggingface/token, white space trimmed at both ends;
/// nothing when the file is missing or unreadable, is not a regular file (a FIFO or
/// device is never waited on), is longer than base::kSmallFileLimit, holds only white
/// space, or holds a character that cannot stand in a header field (a control
/// character).
[[nodiscard]] std::optional<std::string> read_token(const std::filesystem::path& home);

}  // namespace rr::model
