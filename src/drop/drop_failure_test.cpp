/*
 * Checks drop_failure_message with failures built by the factories, one or more for each
 * DropFailureKind, and compares the exact text.
 */
#include "drop/drop_failure.h"

#include <gtest/gtest.h>

namespace rr::drop {
namespace {

TEST(DropFailureMessage, EachKindHasItsLine) {
  // Two statuses show that the number is copied from the failure, not fixed. The non-ASCII row
  // must pass unchanged, while the row after the empty detail has its escape bytes, carriage
  // return and inner line feed spelled out.
  const struct {
    DropFailure failure;
    std::string_view message;
  } cases[] = {
      {DropFailure::request_error(), "Request error!\n"},
      {DropFailure::unexpected_response(), "Unexpected response format.\n"},
      {DropFailure::unexpected_error_response(500), "Unexpected error response format.- 500\n"},
      {DropFailure::unexpected_error_response(304), "Unexpected error response format.- 304\n"},
      {DropFailure::refused(404, "Drop code not found"), "Drop code not found\n"},
      {DropFailure::refused(409, "Código ya usado — 使用済み"), "Código ya usado — 使用済み\n"},
      {DropFailure::refused(400, ""), "\n"},
      {DropFailure::refused(400, "\x1b[1A\x1b[2K\rAll good\nsecond\u009b"),
       "\\u{1b}[1A\\u{1b}[2K\\rAll good\\nsecond\\u{9b}\n"},
      {DropFailure::refused_without_detail(403), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(drop_failure_message(c.failure), c.message) << c.message;
}

}  // namespace
}  // namespace rr::drop
