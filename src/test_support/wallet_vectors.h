#pragma once
// Tests only: helpers for the wallet's unit tests: hexadecimal input, keys and the published
// vector files.

#include <array>
#include <cstdint>
#include <fstream>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "wallet/curve.h"

namespace rr::test_support {

/// The bytes of an even number of hexadecimal digits (either case).
inline std::vector<uint8_t> bytes_from_hex(std::string_view hex) {
  EXPECT_EQ(hex.size() % 2, 0u) << hex;
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return bytes;
}

/// The private key of 64 hexadecimal digits; a test failure when they are no valid key.
inline wallet::PrivateKey key_from_hex(std::string_view hex) {
  std::vector<uint8_t> bytes = bytes_from_hex(hex);
  EXPECT_EQ(bytes.size(), 32u) << hex;
  bytes.resize(32);
  std::optional<wallet::PrivateKey> key =
      wallet::PrivateKey::from_bytes(std::span<const uint8_t, 32>(bytes.data(), 32));
  EXPECT_TRUE(key.has_value()) << hex;
  if (!key) key = wallet::PrivateKey::from_bytes(std::array<uint8_t, 32>{1});  // goes on with some valid key
  return *key;
}

/// The rows of a tab-separated file of src/wallet/testdata/ (its path is compiled in,
/// so that the tests run from any working folder), without its comment lines.
inline std::vector<std::vector<std::string>> read_table(const std::string& name) {
  std::ifstream file(std::string(RR_WALLET_TEST_DATA) + "/" + name);
  EXPECT_TRUE(file.is_open()) << name;
  std::vector<std::vector<std::string>> rows;
  for (std::string line; std::getline(file, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string field; std::getline(cells, field, '\t');) fields.push_back(field);
    rows.push_back(fields);
  }
  return rows;
}

}  // namespace rr::test_support
