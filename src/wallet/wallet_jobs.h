#pragma once
// The two wallet jobs that the run sequence starts.

#include <string>

namespace rr {

/// Prints the key text of `phrase` on standard output and ends the process with
/// status 0; a phrase that cannot be used ends it with its message and status 1.
[[noreturn]] void show_phrase_key(std::string phrase);

/// Creates a new wallet: a fresh 12-word phrase, its key written to the key file at
/// `key_file_path`, and the wallet report printed. Returns the new address text.
/// Every failure ends the process with one message and status 1.
[[nodiscard]] std::string new_wallet(std::string key_file_path);

}  // namespace rr
