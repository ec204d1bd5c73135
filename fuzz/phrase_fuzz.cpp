// Arbitrary phrases through the recovery-phrase checks: a phrase either fails with
// the first failure in check order or is made of list words that, joined by single
// spaces, pass again with the same positions. The leading bytes of the input are
// also encoded as a new phrase, which must always pass.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "fuzz_check.h"
#include "wallet/mnemonic.h"
#include "wallet/phrase_words.h"

namespace {

using rr::wallet::PhraseErrorKind;

void check_arbitrary_phrase(std::string_view phrase) {
  const auto words = rr::wallet::split_words(phrase);
  const auto checked = rr::wallet::check_phrase(phrase);
  const size_t count = words.count;
  const bool count_allowed = count == 12 || count == 15 || count == 18 || count == 21 || count == 24;

  if (const auto* error = std::get_if<rr::wallet::PhraseError>(&checked)) {
    switch (error->kind) {
      case PhraseErrorKind::word_count: FUZZ_CHECK(!count_allowed && error->number == count); break;
      case PhraseErrorKind::unknown_word:
        FUZZ_CHECK(count_allowed && error->number >= 1 && error->number <= count);
        FUZZ_CHECK(words.kept()[error->number - 1] == error->word);
        break;
      case PhraseErrorKind::checksum: FUZZ_CHECK(count_allowed); break;
      case PhraseErrorKind::derivation: FUZZ_CHECK(false);  // checking a phrase derives nothing
    }
    return;
  }

  const auto& positions = std::get<rr::wallet::WordPositions>(checked);
  FUZZ_CHECK(count_allowed && positions.count == count);
  const rr::base::SecretText joined = rr::wallet::joined_words(positions);
  std::string expected;
  for (std::string_view word : words.kept()) expected += (expected.empty() ? "" : " ") + std::string(word);
  FUZZ_CHECK(joined.view() == expected);
  const auto again = rr::wallet::check_phrase(joined.view());
  const auto* again_positions = std::get_if<rr::wallet::WordPositions>(&again);
  FUZZ_CHECK(again_positions != nullptr && again_positions->values() == positions.values());
}

void check_new_phrase(std::span<const uint8_t> input) {
  static constexpr size_t kEntropySizes[] = {16, 20, 24, 28, 32};
  for (size_t size : kEntropySizes) {
    if (input.size() < size) return;
    const rr::base::SecretText phrase = rr::wallet::encode_phrase(input.first(size));
    const auto checked = rr::wallet::check_phrase(phrase.view());
    FUZZ_CHECK(std::holds_alternative<rr::wallet::WordPositions>(checked));
    FUZZ_CHECK(rr::wallet::split_words(phrase.view()).count == size * 3 / 4);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  check_arbitrary_phrase(std::string_view(reinterpret_cast<const char*>(data), size));
  check_new_phrase(std::span(data, size));
  return 0;
}
