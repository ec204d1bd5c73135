#pragma once
// The failure value of the Hub file client: a closed set of kinds, each with one
// fixed text into which at most a few values are inserted.

#include <cstdint>
#include <string>

namespace rr::model {

enum class HubErrorKind {
  missing_header,        // subject: the header name
  invalid_header,        // subject: the header name
  request_failure,       // subject: the connection's failure text
  unparsable_size,       //
  io,                    // subject: the error's text
  tls_setup,             // subject: the TLS library's description
  corrupt_part_file,     //
  lock_not_acquired,     // subject: the lock file's path
  no_home_directory,     //
  invalid_file_name,     // subject: the file name
  size_mismatch,         // subject: the file name; expected: a byte count; actual: one, or "more"
  unexpected_status,     // subject: the file name; actual: the download reply's status
  checksum_mismatch,     // subject: the file name; expected/actual: SHA-256 digests
  snapshot_missing,      // subject: the snapshot path
};

struct HubError {
  /// A failure of a kind that carries at most a subject (every kind but the three
  /// below).
  explicit HubError(HubErrorKind error_kind, std::string error_subject = {});

  /// `file_name` ended with `actual` bytes (a count, or "more") instead of `expected`.
  [[nodiscard]] static HubError size_mismatch(std::string file_name, uint64_t expected, std::string actual);
  /// The download of `file_name` got a reply of `status`.
  [[nodiscard]] static HubError unexpected_status(std::string file_name, long status);
  /// `file_name` hashed to `actual` instead of `expected` (SHA-256 digests).
  [[nodiscard]] static HubError checksum_mismatch(std::string file_name, std::string expected, std::string actual);

  HubErrorKind kind;
  std::string subject;
  std::string expected;
  std::string actual;

 private:
  HubError(HubErrorKind error_kind, std::string error_subject, std::string expected_value, std::string actual_value);
};

/// The message of `error`, printed after "Unable to download model " or
/// "Unable to create HuggingFace Api ". The inserted values are escaped as by
/// base::console_text, so the message is one line that a terminal only shows.
[[nodiscard]] std::string hub_error_text(const HubError& error);

/// An input/output failure for the system error `error_number`.
[[nodiscard]] HubError io_error(int error_number);

}  // namespace rr::model
