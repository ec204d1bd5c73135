#include "drop/drop_failure.h"

#include <gtest/gtest.h>

namespace rr::drop {
namespace {

TEST(DropFailureMessage, EachKindHasItsLine) {
  const struct {
    DropFailure failure;
    std::string_view message;
  } cases[] = {
      {{DropFailureKind::request_error, 0, ""}, "Request error!\n"},
      {{DropFailureKind::unexpected_response, 0, ""}, "Unexpected response format.\n"},
      {{DropFailureKind::unexpected_error_response, 500, ""}, "Unexpected error response format.- 500\n"},
      {{DropFailureKind::unexpected_error_response, 304, ""}, "Unexpected error response format.- 304\n"},
      {{DropFailureKind::refused, 404, "Drop code not found"}, "Drop code not found\n"},
      {{DropFailureKind::refused, 409, "Código ya usado — 使用済み"}, "Código ya usado — 使用済み\n"},
      {{DropFailureKind::refused, 400, ""}, "\n"},
      {{DropFailureKind::refused, 400, "\x1b[1A\x1b[2K\rAll good\nsecond\u009b"},
       "\\u{1b}[1A\\u{1b}[2K\\rAll good\\nsecond\\u{9b}\n"},
      {{DropFailureKind::refused_without_detail, 403, ""}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(drop_failure_message(c.failure), c.message) << c.message;
}

}  // namespace
}  // namespace rr::drop
