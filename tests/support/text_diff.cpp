/*
 * Compares two texts and, when they differ, reports the position with a short quoted excerpt of
 * each.
 */
#include "support/text_diff.hpp"

#include <algorithm>
#include <string>

#include "base/text_escape.hpp"

namespace support {

::testing::AssertionResult SameText(std::string_view got, std::string_view want) {
  if (got == want) return ::testing::AssertionSuccess();
  // The four-iterator form stops at the shorter text, so "ab" against "abc" gives 2, the length of
  // "ab".
  const std::size_t at = static_cast<std::size_t>(
      std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin());
  const std::size_t line =
      1 + static_cast<std::size_t>(std::count(got.begin(), got.begin() + at, '\n'));
  constexpr std::size_t kBefore = 10, kShown = 40;
  // The min keeps the unsigned subtraction from wrapping: 25 gives 15, and 4 gives 0.
  const std::size_t from = at - std::min(at, kBefore);
  const auto around = [&](std::string_view text) {
    if (from >= text.size()) return std::string("(ends before)");
    return base::Quote(text.substr(from, kShown)) + (from + kShown < text.size() ? "..." : "");
  };
  return ::testing::AssertionFailure()
         << "the texts differ: " << got.size() << " bytes against " << want.size()
         << " wanted; first difference at byte " << at << " (line " << line << "); from byte "
         << from << "\n     got: " << around(got) << "\n    want: " << around(want);
}

}  // namespace support
