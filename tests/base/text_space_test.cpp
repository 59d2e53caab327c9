/*
 * Checks right padding and the trimming of trailing white space, both on text beyond ASCII.
 */
#include "base/text_space.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Rpad, PadsToWidthInCodePoints) {
  struct Case {
    std::string text;
    int width;
    std::string want;
  };
  // Width counts code points, not bytes or screen columns: `日本` is six bytes but two code points,
  // so width 3 adds one space. A negative width pads like its absolute value.
  const Case cases[] = {
      {"ab", 5, "ab   "},   {"ab", 1, "ab"}, {"ab", 2, "ab"}, {"éü", 4, "éü  "},
      {"日本", 3, "日本 "}, {"", 3, "   "},  {"ab", 0, "ab"}, {"ab", -4, "ab  "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " " + std::to_string(c.width));
    EXPECT_EQ(base::Rpad(c.text, c.width), c.want);
  }
}

TEST(TrimRightSpace, RemovesTrailingUnicodeWhiteSpaceOnly) {
  struct Case {
    std::string text;
    std::string want;
  };
  // In `x\xff ` the space goes, and the invalid byte before it ends the trimming and stays.
  const Case cases[] = {
      {"text \t\n", "text"},
      {" \t\r\n\v\f", ""},
      {"  lead and  inner  ", "  lead and  inner"},
      {"nbsp\u00a0", "nbsp"},
      {"nel\u0085\u2028\u2029\u3000\u2003\u202f\u205f\u1680", "nel"},
      {"zero width\u200b", "zero width\u200b"},  // not White_Space
      {"x\xff ", "x\xff"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(base::TrimRightSpace(c.text), c.want);
  }
}

}  // namespace
