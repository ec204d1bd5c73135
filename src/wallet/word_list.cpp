/*
 * Looks words up by binary search, which relies on kWordList being in ascending byte order.
 */
#include "wallet/word_list.h"

#include <algorithm>

namespace rr::wallet {

std::optional<uint16_t> word_position(std::string_view word) {
  auto found = std::lower_bound(kWordList.begin(), kWordList.end(), word);
  // "zz" lands past the end and "aban" on "abandon": neither is a match.
  if (found == kWordList.end() || *found != word) return std::nullopt;
  return static_cast<uint16_t>(found - kWordList.begin());
}

}  // namespace rr::wallet
