/*
 * Checks the encoder byte by byte and the origin functions on absolute and relative URLs. The
 * encoder cases vary the kept set over the same kinds of text, and the origin cases change one
 * part of the URL at a time.
 */
#include "net/url_text.h"

#include <gtest/gtest.h>

namespace rr::net {
namespace {

TEST(PercentEncoding, KeepsLettersDigitsAndTheGivenSet) {
  std::string text = "a";
  append_percent_encoded(text, " \xe9", "");
  EXPECT_EQ(text, "a%20%E9");  // upper-case digits
  // The last value is given with its length because it begins with a zero byte, where a plain
  // literal would end.
  const struct {
    std::string_view value, kept, encoded;
  } cases[] = {
      {"", "-", ""},
      {"AZaz09", "", "AZaz09"},
      {"a-b.c_d~e", "", "a%2Db%2Ec%5Fd%7Ee"},
      {"a-b.c_d~e/f", "-._~", "a-b.c_d~e%2Ff"},
      {"a/b:c@d", "/:@", "a/b:c@d"},
      {std::string_view("\0%\x7f\x80\xff", 5), "%", "%00%%7F%80%FF"},
  };
  for (const auto& c : cases) {
    std::string encoded;
    append_percent_encoded(encoded, c.value, c.kept);
    EXPECT_EQ(encoded, c.encoded) << testing::PrintToString(c.value) << " keeping " << c.kept;
  }
}

TEST(Origin, SchemeAndAuthority) {
  EXPECT_EQ(url_origin("https://huggingface.co/o/n"), "https://huggingface.co");
  EXPECT_EQ(url_origin("https://h:8443?q"), "https://h:8443");
  EXPECT_EQ(url_origin("https://h"), "https://h");
  EXPECT_EQ(url_origin("/path"), std::nullopt);
  // It has a scheme, but no "//" and so no authority.
  EXPECT_EQ(url_origin("mailto:x"), std::nullopt);
  EXPECT_TRUE(same_origin("https://HuggingFace.co/a", "https://huggingface.co"));
  EXPECT_FALSE(same_origin("https://cdn.example/a", "https://huggingface.co"));
  EXPECT_FALSE(same_origin("http://huggingface.co/a", "https://huggingface.co"));
  // The whole authority must match; a shared beginning is not enough.
  EXPECT_FALSE(same_origin("https://huggingface.co.evil/a", "https://huggingface.co"));
  EXPECT_FALSE(same_origin("https://huggingface.co:444/a", "https://huggingface.co"));
  EXPECT_FALSE(same_origin("/a", "/a"));
}

}  // namespace
}  // namespace rr::net
