/*
 * Pins the wording of hub_error_text: failures are made through HubError's factories and the whole
 * message is compared, so a changed word, quote or space fails. Plain values, outside text with
 * control characters and system error numbers have separate tests. The compile-time checks between
 * them keep callers away from the constructor, so a failure cannot lack the values its message
 * inserts.
 */
#include "model/hub_error.h"

#include <cerrno>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "hub_http/request_error.h"

namespace rr::model {
namespace {

TEST(HubErrorText, EachKindHasItsText) {
  const std::vector<std::pair<HubError, std::string>> cases = {
      {HubError::missing_header("etag"), "Header etag is missing"},
      {HubError::missing_header("Content-Range"), "Header Content-Range is missing"},
      {HubError::invalid_header("location"), "Header location is invalid"},
      {HubError::invalid_header("x-repo-commit"), "Header x-repo-commit is invalid"},
      {HubError::request_error(hub_http::RequestError::status("https://h/x", 404, std::nullopt)),
       "request error: https://h/x: status code 404"},
      {HubError::unparsable_size(), "Cannot parse int"},
      {HubError::tls_setup("no ciphers"), "Native tls: no ciphers"},
      {HubError::corrupt_part_file(), "Invalid part file - corrupted file"},
      {HubError::lock_not_acquired("/c/blobs/e.lock"), "Lock acquisition failed: /c/blobs/e.lock"},
      {HubError::no_home_folder(), "Cache directory cannot be found"},
      {HubError::invalid_file_name("../x"), "Invalid file name '../x'"},
      {HubError::size_mismatch("m.gguf", 10, "7"), "Incomplete download of 'm.gguf': expected 10 bytes, got 7"},
      {HubError::size_mismatch("m.gguf", 10, "more"), "Incomplete download of 'm.gguf': expected 10 bytes, got more"},
      {HubError::unexpected_status("m.gguf", 204), "Unexpected reply to the download of 'm.gguf': status 204"},
      {HubError::checksum_mismatch("m.gguf", "ab", "cd"),
       "Checksum mismatch for 'm.gguf': expected SHA-256 ab, got cd"},
      {HubError::snapshot_missing("/c/s/f"), "Snapshot path /c/s/f does not exist"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(hub_error_text(error), text);
}

TEST(HubErrorText, OutsideTextIsShownEscaped) {
  // The digit 2 is spelled \x32 because a hexadecimal escape takes in every hexadecimal digit
  // after it: "\x9b2" would be read as one value too large for a char.
  const hub_http::RequestError redirect =
      hub_http::RequestError::bad_redirect("https://h/f", "http://[\x9b\x32J\x1b]0;t\x07");
  const std::vector<std::pair<HubError, std::string>> cases = {
      {HubError::request_error(redirect),
       R"(request error: https://h/f: Bad URL: Bad redirection: http://[\x9b2J\u{1b}]0;t\u{07})"},
      {HubError::io("https://cdn/\u009b\r\n: Network Error"), R"(I/O error https://cdn/\u{9b}\r\n: Network Error)"},
      {HubError::lock_not_acquired("/c/blobs/e\ntag.lock"), R"(Lock acquisition failed: /c/blobs/e\ntag.lock)"},
      {HubError::checksum_mismatch("m.gguf", "\177ab", "cd"),
       R"(Checksum mismatch for 'm.gguf': expected SHA-256 \u{7f}ab, got cd)"},
      {HubError::snapshot_missing("/c/snapshots/ü\x1b[2K/f"),
       R"(Snapshot path /c/snapshots/ü\u{1b}[2K/f does not exist)"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(hub_error_text(error), text);
}

// A kind with compared values cannot be made with a subject alone: no kind makes a
// failure but through its own factory.
static_assert(!std::is_constructible_v<HubError, HubErrorKind>);
// The trait judges from outside the class, where a private constructor does not count. Its
// defaulted last two parameters would otherwise accept this form.
static_assert(!std::is_constructible_v<HubError, HubErrorKind, std::string>);

// The message holds the system's text for the number and then the number itself; ENOENT is 2.
TEST(HubErrorText, OperatingSystemErrorsCarryTheirNumber) {
  EXPECT_EQ(hub_error_text(HubError::io(ENOENT)), "I/O error No such file or directory (os error 2)");
}

}  // namespace
}  // namespace rr::model
