#pragma once
// The failure value of the Hub file client: a closed set of kinds, each with one
// fixed text into which at most a few values are inserted.

#include <cstdint>
#include <string>

#include "hub_http/request_error.h"

namespace rr::model {

enum class HubErrorKind {
  missing_header,     // subject: the header name
  invalid_header,     // subject: the header name
  request_error,      // subject: the request's error text
  unparsable_size,    //
  io,                 // subject: the error's text
  tls_setup,          // subject: the TLS library's description
  corrupt_part_file,  //
  lock_not_acquired,  // subject: the lock file's path
  no_home_folder,     //
  invalid_file_name,  // subject: the file name
  size_mismatch,      // subject: the file name; expected: a byte count; actual: one, or "more"
  unexpected_status,  // subject: the file name; actual: the download reply's status
  checksum_mismatch,  // subject: the file name; expected/actual: SHA-256 digests
  snapshot_missing,   // subject: the snapshot path
};

/// Made only by the factory of its kind, which takes what that kind carries.
struct HubError {
  [[nodiscard]] static HubError missing_header(std::string header_name);
  [[nodiscard]] static HubError invalid_header(std::string header_name);
  /// A request that got no usable reply.
  [[nodiscard]] static HubError request_error(const hub_http::RequestError& error);
  [[nodiscard]] static HubError unparsable_size();
  /// An input/output failure for the system error `error_number`.
  [[nodiscard]] static HubError io(int error_number);
  /// An input/output failure that `description` tells.
  [[nodiscard]] static HubError io(std::string description);
  [[nodiscard]] static HubError tls_setup(std::string description);
  [[nodiscard]] static HubError corrupt_part_file();
  [[nodiscard]] static HubError lock_not_acquired(std::string lock_path);
  [[nodiscard]] static HubError no_home_folder();
  [[nodiscard]] static HubError invalid_file_name(std::string file_name);
  /// `file_name` ended with `actual` bytes (a count, or "more") instead of `expected`.
  [[nodiscard]] static HubError size_mismatch(std::string file_name, uint64_t expected, std::string actual);
  /// The download of `file_name` got a reply of `status`.
  [[nodiscard]] static HubError unexpected_status(std::string file_name, long status);
  /// `file_name` hashed to `actual` instead of `expected` (SHA-256 digests).
  [[nodiscard]] static HubError checksum_mismatch(std::string file_name, std::string expected, std::string actual);
  [[nodiscard]] static HubError snapshot_missing(std::string snapshot_path);

  HubErrorKind kind;
  std::string subject;
  std::string expected;
  std::string actual;

 private:
  HubError(HubErrorKind error_kind, std::string error_subject, std::string expected_value = {},
           std::string actual_value = {});
};

/// The message of `error`, printed after "Unable to download model " or
/// "Unable to create HuggingFace Api ". The inserted values are escaped as by
/// base::console_text, so the message is one line that a terminal only shows.
[[nodiscard]] std::string hub_error_text(const HubError& error);

}  // namespace rr::model
