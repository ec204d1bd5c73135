/*
 * Scores how alike two texts are, from the share of characters that match within a window and from
 * how many of those matches are out of order.
 */
#include "cli/jaro.h"

#include <algorithm>
#include <vector>

#include "base/utf8.h"

namespace rr::cli {

double jaro_similarity(std::string_view a_text, std::string_view b_text) {
  const std::vector<char32_t> a = base::decode_utf8_lossy(a_text);
  const std::vector<char32_t> b = base::decode_utf8_lossy(b_text);
  if (a.empty() && b.empty()) return 1.0;
  if (a.empty() || b.empty()) return 0.0;

  // Characters match when equal and no further apart than this window.
  const size_t window = std::max(a.size(), b.size()) / 2 - (std::max(a.size(), b.size()) >= 2 ? 1 : 0);
  std::vector<bool> b_matched(b.size(), false);
  std::vector<char32_t> a_matches;
  for (size_t i = 0; i < a.size(); ++i) {
    // Keeps the unsigned difference from wrapping below zero.
    const size_t low = i > window ? i - window : 0;
    const size_t high = std::min(b.size(), i + window + 1);
    for (size_t j = low; j < high; ++j) {
      if (!b_matched[j] && a[i] == b[j]) {
        b_matched[j] = true;
        a_matches.push_back(a[i]);
        break;
      }
    }
  }
  // Without a match the last term below would divide zero by zero.
  if (a_matches.empty()) return 0.0;

  // Compares the matches of both texts in order. "MARTHA" and "MARHTA" have 6 matches, 2 of them
  // out of place, so t is 1 and the score is (1 + 1 + 5/6) / 3 = 0.944444.
  size_t half_transpositions = 0;
  size_t k = 0;
  for (size_t j = 0; j < b.size(); ++j) {
    if (!b_matched[j]) continue;
    if (a_matches[k] != b[j]) ++half_transpositions;
    ++k;
  }
  const double m = static_cast<double>(a_matches.size());
  const double t = static_cast<double>(half_transpositions / 2);
  return (m / static_cast<double>(a.size()) + m / static_cast<double>(b.size()) + (m - t) / m) / 3.0;
}

}  // namespace rr::cli
