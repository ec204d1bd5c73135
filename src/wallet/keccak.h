#pragma once
// Keccak-256 as Ethereum-style networks use it: the Keccak-f[1600] sponge with a rate
// of 136 bytes, the domain byte 0x01 and 32 bytes of output. This is not SHA3-256,
// which pads with the domain byte 0x06 and gives other digests.

#include <array>
#include <cstdint>
#include <span>

namespace rr::wallet {

using Keccak256Digest = std::array<uint8_t, 32>;

/// The Keccak-256 digest of `input`. Cannot fail.
[[nodiscard]] Keccak256Digest keccak256(std::span<const uint8_t> input);

}  // namespace rr::wallet
