#include "wallet/mnemonic.h"

#include <openssl/sha.h>

#include "base/internal_failure.h"
#include "wallet/word_list.h"

namespace rr::wallet {
namespace {

constexpr size_t kBitsPerWord = 11;

// Every character with the White_Space property, in UTF-8. Matching these byte
// sequences at each byte is the same as decoding first: none of them starts with a
// continuation byte and none contains an ASCII byte after its first, so a match can
// never begin inside a well-formed multi-byte character, and a byte that is not
// well-formed UTF-8 is stepped over alone, just as a lossy decoder would.
constexpr std::array<std::string_view, 25> kWhiteSpace = {
    "\t", "\n", "\v", "\f", "\r", " ",
    "\xC2\x85",                                        // U+0085
    "\xC2\xA0",                                        // U+00A0
    "\xE1\x9A\x80",                                    // U+1680
    "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",    // U+2000 ...
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
    "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A",                    // ... U+200A
    "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF",    // U+2028, U+2029, U+202F
    "\xE2\x81\x9F",                                    // U+205F
    "\xE3\x80\x80",                                    // U+3000
};

// The byte length of the white space character that `text` starts with, or 0.
size_t white_space_length(std::string_view text) {
  for (std::string_view space : kWhiteSpace)
    if (text.starts_with(space)) return space.size();
  return 0;
}

bool is_allowed_word_count(size_t count) {
  return count >= 12 && count <= 24 && count % 3 == 0;
}

// The 11 bits of each word and the checksum bits after the entropy, most significant
// bit first: at most 24 * 11 = 264 bits.
struct BitString : SecretBytes<33> {
  [[nodiscard]] bool bit(size_t index) const { return (bytes[index / 8] >> (7 - index % 8)) & 1; }
  void set_bit(size_t index) { bytes[index / 8] = static_cast<uint8_t>(bytes[index / 8] | (0x80 >> (index % 8))); }
};

// The first `count` bits of the SHA-256 digest of `entropy`, in the high bits of a byte.
// A digest that OpenSSL cannot make (no usable implementation configured) is an
// internal failure: never a verdict on the phrase, never a checksum of zero bits.
uint8_t checksum_bits(std::span<const uint8_t> entropy, size_t count) {
  SecretBytes<SHA256_DIGEST_LENGTH> digest;
  if (SHA256(entropy.data(), entropy.size(), digest.bytes.data()) == nullptr) base::internal_failure("SHA-256 failed");
  return static_cast<uint8_t>(digest.bytes[0] & (0xFF << (8 - count)));
}

}  // namespace

PhraseWords split_words(std::string_view phrase) {
  PhraseWords words;
  auto add = [&words](std::string_view word) {
    if (words.count < words.first.size()) words.first[words.count] = word;
    ++words.count;
  };
  size_t word_start = 0;
  size_t index = 0;
  while (index < phrase.size()) {
    size_t space = white_space_length(phrase.substr(index));
    if (space == 0) {
      ++index;
      continue;
    }
    if (index > word_start) add(phrase.substr(word_start, index - word_start));
    index += space;
    word_start = index;
  }
  if (phrase.size() > word_start) add(phrase.substr(word_start));
  return words;
}

std::variant<WordPositions, PhraseError> check_phrase(std::string_view phrase) {
  const PhraseWords words = split_words(phrase);
  if (!is_allowed_word_count(words.count)) return PhraseError::word_count(words.count);

  WordPositions positions;
  positions.count = words.count;
  for (size_t i = 0; i < words.count; ++i) {
    std::optional<uint16_t> position = word_position(words.first[i]);
    if (!position) return PhraseError::unknown_word(i + 1, std::string(words.first[i]));
    positions.values[i] = *position;
  }

  BitString bits;
  for (size_t i = 0; i < positions.count; ++i)
    for (size_t b = 0; b < kBitsPerWord; ++b)
      if ((positions.values[i] >> (kBitsPerWord - 1 - b)) & 1) bits.set_bit(i * kBitsPerWord + b);
  size_t entropy_size = positions.count * 4 / 3;
  size_t checksum_size = positions.count / 3;
  std::span<const uint8_t> entropy(bits.bytes.data(), entropy_size);
  if (checksum_bits(entropy, checksum_size) != bits.bytes[entropy_size])
    return PhraseError::checksum();
  return positions;
}

SecretText joined_words(const WordPositions& positions) {
  SecretText joined;
  joined.reserve(positions.count * 9);  // at most 8 letters and a space per word
  for (size_t i = 0; i < positions.count; ++i) {
    if (i > 0) joined.append(" ");
    joined.append(kWordList[positions.values[i]]);
  }
  return joined;
}

SecretText encode_phrase(std::span<const uint8_t> entropy) {
  RR_ASSERT(entropy.size() >= 16 && entropy.size() <= 32 && entropy.size() % 4 == 0);
  BitString bits;
  std::copy(entropy.begin(), entropy.end(), bits.bytes.begin());
  size_t word_count = entropy.size() * 3 / 4;
  bits.bytes[entropy.size()] = checksum_bits(entropy, word_count / 3);

  WordPositions positions;
  positions.count = word_count;
  for (size_t i = 0; i < word_count; ++i) {
    uint16_t value = 0;
    for (size_t b = 0; b < kBitsPerWord; ++b)
      value = static_cast<uint16_t>(value << 1 | (bits.bit(i * kBitsPerWord + b) ? 1 : 0));
    positions.values[i] = value;
  }
  return joined_words(positions);
}

}  // namespace rr::wallet
