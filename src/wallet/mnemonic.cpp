#include "wallet/mnemonic.h"

#include <algorithm>
#include <optional>
#include <string>

#include <openssl/sha.h>

#include "base/internal_failure.h"
#include "wallet/phrase_words.h"
#include "wallet/secret.h"
#include "wallet/word_list.h"

namespace rr::wallet {
namespace {

constexpr size_t kBitsPerWord = 11;

bool is_allowed_word_count(size_t count) { return count >= 12 && count <= 24 && count % 3 == 0; }

// The 11 bits of each word and the checksum bits after the entropy, most significant
// bit first: at most 24 * 11 = 264 bits.
struct BitString : SecretBytes<33> {
  [[nodiscard]] bool bit(size_t index) const { return (bytes()[index / 8] >> (7 - index % 8)) & 1; }
  void set_bit(size_t index) { bytes()[index / 8] = static_cast<uint8_t>(bytes()[index / 8] | (0x80 >> (index % 8))); }
};

// The first `count` bits of the SHA-256 digest of `entropy`, in the high bits of a byte.
// A digest that OpenSSL cannot make (no usable implementation configured) is an
// internal failure: never a verdict on the phrase, never a checksum of zero bits.
uint8_t checksum_bits(std::span<const uint8_t> entropy, size_t count) {
  SecretBytes<SHA256_DIGEST_LENGTH> digest;
  if (SHA256(entropy.data(), entropy.size(), digest.bytes().data()) == nullptr)
    base::internal_failure("SHA-256 failed");
  return static_cast<uint8_t>(digest.bytes()[0] & (0xFF << (8 - count)));
}

}  // namespace

std::variant<WordPositions, PhraseError> check_phrase(std::string_view phrase) {
  const PhraseWords words = split_words(phrase);
  if (!is_allowed_word_count(words.count)) return PhraseError::word_count(words.count);

  WordPositions positions;
  positions.count = words.count;
  for (size_t i = 0; i < words.count; ++i) {
    std::optional<uint16_t> position = word_position(words.first()[i]);
    if (!position) return PhraseError::unknown_word(i + 1, std::string(words.first()[i]));
    positions.values()[i] = *position;
  }

  BitString bits;
  for (size_t i = 0; i < positions.count; ++i)
    for (size_t b = 0; b < kBitsPerWord; ++b)
      if ((positions.values()[i] >> (kBitsPerWord - 1 - b)) & 1) bits.set_bit(i * kBitsPerWord + b);
  size_t entropy_size = positions.count * 4 / 3;
  size_t checksum_size = positions.count / 3;
  std::span<const uint8_t> entropy(bits.bytes().data(), entropy_size);
  if (checksum_bits(entropy, checksum_size) != bits.bytes()[entropy_size]) return PhraseError::checksum();
  return positions;
}

base::SecretText joined_words(const WordPositions& positions) {
  base::SecretText joined;
  for (size_t i = 0; i < positions.count; ++i) {
    if (i > 0) joined.append(" ");
    joined.append(kWordList[positions.values()[i]]);
  }
  return joined;
}

base::SecretText encode_phrase(std::span<const uint8_t> entropy) {
  RR_ASSERT(entropy.size() >= 16 && entropy.size() <= 32 && entropy.size() % 4 == 0);
  BitString bits;
  std::copy(entropy.begin(), entropy.end(), bits.bytes().begin());
  size_t word_count = entropy.size() * 3 / 4;
  bits.bytes()[entropy.size()] = checksum_bits(entropy, word_count / 3);

  WordPositions positions;
  positions.count = word_count;
  for (size_t i = 0; i < word_count; ++i) {
    uint16_t value = 0;
    for (size_t b = 0; b < kBitsPerWord; ++b)
      value = static_cast<uint16_t>(value << 1 | (bits.bit(i * kBitsPerWord + b) ? 1 : 0));
    positions.values()[i] = value;
  }
  return joined_words(positions);
}

}  // namespace rr::wallet
