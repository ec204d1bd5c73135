#include "hub_http/hub_connection.h"

#include <gtest/gtest.h>

namespace rr::hub_http {
namespace {

TEST(HeaderFields, WritesRequestHeaderLines) {
  EXPECT_EQ(request_header_line({"Range", "bytes=0-0"}), "Range: bytes=0-0");
  EXPECT_EQ(request_header_line({"X-Empty", ""}), "X-Empty;");
}

}  // namespace
}  // namespace rr::hub_http
