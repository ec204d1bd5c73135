/*
 * Builds the failure values of the Hub client and turns them into messages. The factories put what
 * a kind carries into up to three strings: the subject, the expected value and the actual value.
 * They store these as given; hub_error_text escapes them when the message is made. A new kind
 * therefore needs a factory here and a case in that switch, and the two must agree on which string
 * holds what.
 */
#include "model/hub_error.h"

#include <utility>

#include "base/console_text.h"
#include "base/internal_failure.h"
#include "base/posix_io.h"

namespace rr::model {

// Private, so the factories decide which fields a kind fills. A field that is not passed stays
// empty.
HubError::HubError(HubErrorKind error_kind, std::string error_subject, std::string expected_value,
                   std::string actual_value)
    : kind(error_kind),
      subject(std::move(error_subject)),
      expected(std::move(expected_value)),
      actual(std::move(actual_value)) {}

HubError HubError::missing_header(std::string header_name) {
  return {HubErrorKind::missing_header, std::move(header_name)};
}

HubError HubError::invalid_header(std::string header_name) {
  return {HubErrorKind::invalid_header, std::move(header_name)};
}

// Keeps just the text of the request error; its own kind and status can't be read back from the
// HubError.
HubError HubError::request_error(const hub_http::RequestError& error) {
  return {HubErrorKind::request_error, hub_http::request_error_text(error)};
}

HubError HubError::unparsable_size() { return {HubErrorKind::unparsable_size, {}}; }

// Turns the number into the system's text and goes on through the overload below, so both forms
// end up as the same kind with a text as subject.
HubError HubError::io(int error_number) { return io(base::os_error_text(error_number)); }

HubError HubError::io(std::string description) { return {HubErrorKind::io, std::move(description)}; }

HubError HubError::tls_setup(std::string description) { return {HubErrorKind::tls_setup, std::move(description)}; }

HubError HubError::corrupt_part_file() { return {HubErrorKind::corrupt_part_file, {}}; }

HubError HubError::lock_not_acquired(std::string lock_path) {
  return {HubErrorKind::lock_not_acquired, std::move(lock_path)};
}

HubError HubError::no_home_folder() { return {HubErrorKind::no_home_folder, {}}; }

HubError HubError::invalid_file_name(std::string file_name) {
  return {HubErrorKind::invalid_file_name, std::move(file_name)};
}

// The expected count becomes decimal text, while the actual one arrives as text because it may be
// the word "more". For 10 and "7" the message ends in "expected 10 bytes, got 7".
HubError HubError::size_mismatch(std::string file_name, uint64_t expected, std::string actual) {
  return {HubErrorKind::size_mismatch, std::move(file_name), std::to_string(expected), std::move(actual)};
}

// The status goes into `actual` and `expected` stays empty, as there is no single status to
// compare with.
HubError HubError::unexpected_status(std::string file_name, long status) {
  return {HubErrorKind::unexpected_status, std::move(file_name), {}, std::to_string(status)};
}

HubError HubError::checksum_mismatch(std::string file_name, std::string expected, std::string actual) {
  return {HubErrorKind::checksum_mismatch, std::move(file_name), std::move(expected), std::move(actual)};
}

HubError HubError::snapshot_missing(std::string snapshot_path) {
  return {HubErrorKind::snapshot_missing, std::move(snapshot_path)};
}

std::string hub_error_text(const HubError& error) {
  // The inserted values can hold what a server sent (a URL it redirected to, a header
  // value in a path), so they are shown escaped.
  const std::string subject = base::console_text(error.subject);
  // Escaped for every kind, used or not, so a new case in the switch can insert any of the three
  // without a thought for control characters.
  const std::string expected = base::console_text(error.expected);
  const std::string actual = base::console_text(error.actual);
  // There is no default case, which lets a compiler warn when an enumerator is left out.
  switch (error.kind) {
    case HubErrorKind::missing_header: return "Header " + subject + " is missing";
    case HubErrorKind::invalid_header: return "Header " + subject + " is invalid";
    case HubErrorKind::request_error: return "request error: " + subject;
    case HubErrorKind::unparsable_size: return "Cannot parse int";
    case HubErrorKind::io: return "I/O error " + subject;
    case HubErrorKind::tls_setup: return "Native tls: " + subject;
    case HubErrorKind::corrupt_part_file: return "Invalid part file - corrupted file";
    case HubErrorKind::lock_not_acquired: return "Lock acquisition failed: " + subject;
    case HubErrorKind::no_home_folder: return "Cache directory cannot be found";
    case HubErrorKind::invalid_file_name: return "Invalid file name '" + subject + "'";
    case HubErrorKind::size_mismatch:
      return "Incomplete download of '" + subject + "': expected " + expected + " bytes, got " + actual;
    case HubErrorKind::unexpected_status:
      return "Unexpected reply to the download of '" + subject + "': status " + actual;
    case HubErrorKind::checksum_mismatch:
      return "Checksum mismatch for '" + subject + "': expected SHA-256 " + expected + ", got " + actual;
    case HubErrorKind::snapshot_missing: return "Snapshot path " + subject + " does not exist";
  }
  // Reached only by a value that is none of the enumerators. The call must not return, since the
  // function has no text to give here.
  base::internal_failure("unknown HubErrorKind");
}

}  // namespace rr::model
