#include "wallet/phrase_words.h"

namespace rr::wallet {
namespace {

// Every character with the White_Space property, in UTF-8. Matching these byte
// sequences at each byte is the same as decoding first: none of them starts with a
// continuation byte and none contains an ASCII byte after its first, so a match can
// never begin inside a well-formed multi-byte character, and a byte that is not
// well-formed UTF-8 is stepped over alone, just as a lossy decoder would.
constexpr std::array<std::string_view, 25> kWhiteSpace = {
    "\t",           "\n",           "\v",           "\f",           "\r",           " ",
    "\xC2\x85",                                      // U+0085
    "\xC2\xA0",                                      // U+00A0
    "\xE1\x9A\x80",                                  // U+1680
    "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",  // U+2000 ...
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A",                  // ... U+200A
    "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF",  // U+2028, U+2029, U+202F
    "\xE2\x81\x9F",                                  // U+205F
    "\xE3\x80\x80",                                  // U+3000
};

// The byte length of the white space character that `text` starts with, or 0.
size_t white_space_length(std::string_view text) {
  for (std::string_view space : kWhiteSpace)
    if (text.starts_with(space)) return space.size();
  return 0;
}

}  // namespace

PhraseWords split_words(std::string_view phrase) {
  PhraseWords words;
  auto add = [&words](std::string_view word) {
    if (words.count < words.first().size()) words.first()[words.count] = word;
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

}  // namespace rr::wallet
