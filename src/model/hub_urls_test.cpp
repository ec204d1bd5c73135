#include "model/hub_urls.h"

#include <gtest/gtest.h>

namespace rr::model {
namespace {

TEST(FileUrl, PathBytesThatCannotStandAreEncoded) {
  EXPECT_EQ(file_url("https://huggingface.co", "o/n", "main", "m.gguf"), "https://huggingface.co/o/n/resolve/main/m.gguf");
  EXPECT_EQ(file_url("https://h", "o/n", "main", "sub/a b%#?.gguf"), "https://h/o/n/resolve/main/sub/a%20b%25%23%3F.gguf");
  EXPECT_EQ(file_url("https://h", "o/n", "main", "\xc3\xa9+~@:"), "https://h/o/n/resolve/main/%C3%A9+~@:");
  EXPECT_EQ(file_url("https://h", "", "main", ""), "https://h//resolve/main/");
}

TEST(Location, ResolvedFromTheRequest) {
  struct Case {
    std::string location;
    std::optional<std::string> url;
    bool other_host;
  };
  const std::string request = "https://hub.test/o/n/resolve/main/m.gguf";
  const std::vector<Case> cases = {
      {"/o2/n/resolve/main/m.gguf", "https://hub.test/o2/n/resolve/main/m.gguf", false},
      {"/a?b=c#frag", "https://hub.test/a?b=c", false},
      {"https://cdn.test/blob?sig=1", "https://cdn.test/blob?sig=1", true},
      {"https://hub.test/x", "https://hub.test/x", true},
      {"//cdn.test/blob", "https://cdn.test/blob", true},
      {"", std::nullopt, false},
      {"relative/path", std::nullopt, false},
      {"/with space", std::nullopt, false},
      {"/with\r\nInjected: 1", std::nullopt, false},
      {"mailto:someone", std::nullopt, false},
  };
  for (const auto& c : cases) {
    const auto target = probe_redirect_target(request, c.location);
    ASSERT_EQ(target.has_value(), c.url.has_value()) << c.location;
    if (!target) continue;
    EXPECT_EQ(target->url, *c.url);
    EXPECT_EQ(target->other_host, c.other_host) << c.location;
  }
}

}  // namespace
}  // namespace rr::model
