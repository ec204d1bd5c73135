#include "drop/drop_error.h"

#include <string_view>

#include <gtest/gtest.h>

namespace rr::drop {
namespace {

TEST(DropErrorText, EachKindHasItsLine) {
  // An empty detail still gives a bare line feed, while refused_without_detail gives no text.
  // Control characters in a detail come out as visible escapes, so the message stays one line.
  const struct {
    DropError failure;
    std::string_view message;
  } cases[] = {
      {DropError::request_error(), "Request error!\n"},
      {DropError::unexpected_response(), "Unexpected response format.\n"},
      {DropError::unexpected_error_response(500), "Unexpected error response format.- 500\n"},
      {DropError::unexpected_error_response(304), "Unexpected error response format.- 304\n"},
      {DropError::refused(404, "Drop code not found"), "Drop code not found\n"},
      {DropError::refused(409, "Código ya usado — 使用済み"), "Código ya usado — 使用済み\n"},
      {DropError::refused(400, ""), "\n"},
      {DropError::refused(400, "\x1b[1A\x1b[2K\rAll good\nsecond\u009b"),
       "\\u{1b}[1A\\u{1b}[2K\\rAll good\\nsecond\\u{9b}\n"},
      {DropError::refused_without_detail(403), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(drop_error_text(c.failure), c.message) << c.message;
}

}  // namespace
}  // namespace rr::drop
