#include "wallet/keccak.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/text.h"

namespace rr::wallet {
namespace {

std::string hex_of(const Keccak256Digest& digest) {
  std::string text;
  base::append_hex(text, digest);
  return text;
}

// Inputs of `length` bytes 0, 1, 2, ... (mod 256); the digests come from the keccak256
// of ethers 6.17.0, an independent implementation. 136 bytes is the rate: the lengths
// around it and its multiples test the padding at the block boundary and several blocks.
TEST(Keccak256, MatchesAnIndependentImplementation) {
  const struct {
    size_t length;
    std::string_view digest;
  } cases[] = {
      {0, "c5d2460186f7233c927e7db2dcc703c0e500b653ca82273b7bfad8045d85a470"},
      {1, "bc36789e7a1e281436464229828f817d6612f7b477d66591ff96a9e064bcc98a"},
      {64, "002030bde3d4cf89919649775cd71875c4d0ab1708a380e03fefc3a28aa24831"},
      {135, "cbdfd9dee5faad3818d6b06f95a219fd290b0e1706f6a82e5a595b9ce9faca62"},
      {136, "7ce759f1ab7f9ce437719970c26b0a66ff11fe3e38e17df89cf5d29c7d7f807e"},
      {137, "ac73d4fae68b8453f764007c1a20ce95994187861f0c3227a3a8e99a73a3b1db"},
      {271, "7c974895b2a88303ff2dc6b58f438ceb0b298cac91099ac0539cc0f477506191"},
      {272, "fdf2ec49e749960d3c8521a0219af8d03e30e2b3bf19bd16150ee0eaf133d66e"},
      {300, "a679e749a6af300c36e7ff2255d220864eab27b382f9cfdc5aa4d13563ba36ff"},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> input(c.length);
    for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(hex_of(keccak256(input)), c.digest) << "length " << c.length;
  }
}

TEST(Keccak256, IsNotSha3) {
  const std::string_view abc = "abc";
  auto digest = keccak256(std::span(reinterpret_cast<const uint8_t*>(abc.data()), abc.size()));
  EXPECT_EQ(hex_of(digest), "4e03657aea45a94fc7d47ba826c8d667c0d1e6e33a64a036ec44f58fa12d6c45");
  EXPECT_NE(hex_of(digest), "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532");  // SHA3-256("abc")
}

}  // namespace
}  // namespace rr::wallet
