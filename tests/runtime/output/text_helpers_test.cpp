#include "runtime/output/text_helpers.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Rpad, PadsToWidthInCodePoints) {
  struct Case {
    std::string text;
    int width;
    std::string want;
  };
  const Case cases[] = {
      {"ab", 5, "ab   "},   {"ab", 1, "ab"}, {"ab", 2, "ab"}, {"éü", 4, "éü  "},
      {"日本", 3, "日本 "}, {"", 3, "   "},  {"ab", 0, "ab"}, {"ab", -4, "ab  "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " " + std::to_string(c.width));
    EXPECT_EQ(runtime::Rpad(c.text, c.width), c.want);
  }
}

TEST(TrimRightSpace, RemovesTrailingUnicodeWhiteSpaceOnly) {
  struct Case {
    std::string text;
    std::string want;
  };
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
    EXPECT_EQ(runtime::TrimRightSpace(c.text), c.want);
  }
}

TEST(BeginsWith, ComparesBytesCaseSensitively) {
  EXPECT_TRUE(runtime::BeginsWith("anything", ""));
  EXPECT_TRUE(runtime::BeginsWith("", ""));
  EXPECT_TRUE(runtime::BeginsWith("prefix-rest", "prefix"));
  EXPECT_FALSE(runtime::BeginsWith("Prefix", "prefix"));
  EXPECT_FALSE(runtime::BeginsWith("ab", "abc"));
}

}  // namespace
