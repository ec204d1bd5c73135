#include "wallet/keccak.h"

#include <bit>
#include <cstddef>

namespace rr::wallet {
namespace {

constexpr size_t kRate = 136;  // bytes absorbed per permutation: 1600 - 2 * 256 bits
constexpr uint8_t kDomainByte = 0x01;

constexpr std::array<uint64_t, 24> kRoundConstants = {
    0x0000000000000001, 0x0000000000008082, 0x800000000000808a, 0x8000000080008000, 0x000000000000808b,
    0x0000000080000001, 0x8000000080008081, 0x8000000000008009, 0x000000000000008a, 0x0000000000000088,
    0x0000000080008009, 0x000000008000000a, 0x000000008000808b, 0x800000000000008b, 0x8000000000008089,
    0x8000000000008003, 0x8000000000008002, 0x8000000000000080, 0x000000000000800a, 0x800000008000000a,
    0x8000000080008081, 0x8000000000008080, 0x0000000080000001, 0x8000000080008008,
};

// Rotation offsets and lane order of the combined rho and pi steps, walking the lanes
// from (1, 0) along the pi permutation.
constexpr std::array<int, 24> kRotations = {
    1, 3, 6, 10, 15, 21, 28, 36, 45, 55, 2, 14, 27, 41, 56, 8, 25, 43, 62, 18, 39, 61, 20, 44,
};
constexpr std::array<int, 24> kPiLanes = {
    10, 7, 11, 17, 18, 3, 5, 16, 8, 21, 24, 4, 15, 23, 19, 13, 12, 2, 20, 14, 22, 9, 6, 1,
};

using State = std::array<uint64_t, 25>;  // lane (x, y) at index x + 5 * y

void keccak_f1600(State& a) {
  for (uint64_t round_constant : kRoundConstants) {
    // theta
    std::array<uint64_t, 5> column;
    for (int x = 0; x < 5; ++x) column[x] = a[x] ^ a[x + 5] ^ a[x + 10] ^ a[x + 15] ^ a[x + 20];
    for (int x = 0; x < 5; ++x) {
      uint64_t d = column[(x + 4) % 5] ^ std::rotl(column[(x + 1) % 5], 1);
      for (int y = 0; y < 25; y += 5) a[y + x] ^= d;
    }
    // rho and pi
    uint64_t carried = a[1];
    for (size_t i = 0; i < 24; ++i) {
      uint64_t next = a[kPiLanes[i]];
      a[kPiLanes[i]] = std::rotl(carried, kRotations[i]);
      carried = next;
    }
    // chi
    for (int y = 0; y < 25; y += 5) {
      std::array<uint64_t, 5> row;
      for (int x = 0; x < 5; ++x) row[x] = a[y + x];
      for (int x = 0; x < 5; ++x) a[y + x] = row[x] ^ (~row[(x + 1) % 5] & row[(x + 2) % 5]);
    }
    // iota
    a[0] ^= round_constant;
  }
}

// XORs byte `index` of the rate into the state; lanes are little-endian.
void absorb_byte(State& state, size_t index, uint8_t byte) { state[index / 8] ^= uint64_t{byte} << (8 * (index % 8)); }

}  // namespace

Keccak256Digest keccak256(std::span<const uint8_t> input) {
  State state{};
  while (input.size() >= kRate) {
    for (size_t i = 0; i < kRate; ++i) absorb_byte(state, i, input[i]);
    keccak_f1600(state);
    input = input.subspan(kRate);
  }
  for (size_t i = 0; i < input.size(); ++i) absorb_byte(state, i, input[i]);
  absorb_byte(state, input.size(), kDomainByte);
  absorb_byte(state, kRate - 1, 0x80);
  keccak_f1600(state);

  Keccak256Digest digest;
  for (size_t i = 0; i < digest.size(); ++i) digest[i] = static_cast<uint8_t>(state[i / 8] >> (8 * (i % 8)));
  return digest;
}

}  // namespace rr::wallet
