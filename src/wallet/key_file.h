#pragma once
// The key file: the key text and a line feed, readable and writable by its owner only.

#include <optional>
#include <string>
#include <string_view>

namespace rr::wallet {

enum class KeyFileFailure {
  create,  // the file could not be opened, created, restricted to its owner or emptied
  write,   // writing the contents or closing the file failed
};

struct KeyFileError {
  KeyFileFailure failure;
  int error_number;
};

/// Writes `contents` to the file at `path`, creating it with mode 0600. An existing
/// file is emptied and overwritten, and its mode set to 0600 before anything is
/// written, so a key never lands in a file that others can read. Returns the first
/// failure, or nothing.
[[nodiscard]] std::optional<KeyFileError> write_key_file(const std::string& path, std::string_view contents);

/// "Couldn't create <path>: <system error text>\n" or "Couldn't write to ...".
[[nodiscard]] std::string key_file_error_message(const KeyFileError& error, std::string_view path);

}  // namespace rr::wallet
