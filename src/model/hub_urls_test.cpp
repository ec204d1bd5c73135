/*
 * Checks file_url by whole URLs: first which bytes are percent-encoded, then how dot segments
 * vanish from the joined path.
 */
#include "model/hub_urls.h"

#include <gtest/gtest.h>

namespace rr::model {
namespace {

TEST(FileUrl, PathBytesThatCannotStandAreEncoded) {
  EXPECT_EQ(file_url("https://huggingface.co", "o/n", "main", "m.gguf"),
            "https://huggingface.co/o/n/resolve/main/m.gguf");
  EXPECT_EQ(file_url("https://h", "o/n", "main", "sub/a b%#?.gguf"),
            "https://h/o/n/resolve/main/sub/a%20b%25%23%3F.gguf");
  // The two UTF-8 bytes of é are encoded one by one.
  EXPECT_EQ(file_url("https://h", "o/n", "main", "\xc3\xa9+~@:"), "https://h/o/n/resolve/main/%C3%A9+~@:");
  EXPECT_EQ(file_url("https://h", "", "main", ""), "https://h//resolve/main/");
}

TEST(FileUrl, DotSegmentsAreRemovedAndEncodedDotsKept) {
  EXPECT_EQ(file_url("https://h", "o/../n", "main", "./m.gguf"), "https://h/n/resolve/main/m.gguf");
  // The ".." removes the segment before it, "resolve", not the repository.
  EXPECT_EQ(file_url("https://h", "o/n", "..", "m.gguf"), "https://h/o/n/m.gguf");
  // The "%" itself becomes %25, so %2E%2E never turns into a dot segment.
  EXPECT_EQ(file_url("https://h", "o/n", "main", "%2E%2E/m.gguf"), "https://h/o/n/resolve/main/%252E%252E/m.gguf");
}

}  // namespace
}  // namespace rr::model
