#include "base/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

TEST(Utf8, DecodeAcceptsWellFormedAndRejectsTheRestByteByByte) {
  struct Case {
    std::string_view text;
    std::uint32_t codePoint;
    std::size_t size;
    bool valid;
  };
  const Case cases[] = {
      {"A", 'A', 1, true},
      {"\xC2\xA9", 0xA9, 2, true},
      {"\xE2\x80\xA8", 0x2028, 3, true},
      {"\xF0\x9F\x98\x80", 0x1F600, 4, true},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4, true},
      // Invalid: the lead byte alone, reported as its own value.
      {"\x80", 0x80, 1, false},              // continuation byte as lead
      {"\xC0\xAF", 0xC0, 1, false},          // overlong two-byte form
      {"\xE0\x80\xAF", 0xE0, 1, false},      // overlong three-byte form
      {"\xED\xA0\x80", 0xED, 1, false},      // surrogate
      {"\xF4\x90\x80\x80", 0xF4, 1, false},  // beyond U+10FFFF
      {"\xF8\x88\x80\x80", 0xF8, 1, false},  // five-byte lead
      {"\xE2\x82", 0xE2, 1, false},          // truncated
      {"\xE2\x28\xA1", 0xE2, 1, false},      // bad continuation
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    const base::Utf8Char got = base::DecodeUtf8(c.text, 0);
    EXPECT_EQ(got.codePoint, c.codePoint);
    EXPECT_EQ(got.size, c.size);
    EXPECT_EQ(got.valid, c.valid);
  }
}

TEST(Utf8, AppendEncodesWhatDecodeReads) {
  for (std::uint32_t cp : {0x24u, 0x7FFu, 0x800u, 0xFFFDu, 0x10000u, 0x10FFFFu}) {
    std::string text;
    base::AppendUtf8(text, cp);
    const base::Utf8Char got = base::DecodeUtf8(text, 0);
    EXPECT_TRUE(got.valid) << cp;
    EXPECT_EQ(got.codePoint, cp);
    EXPECT_EQ(got.size, text.size());
  }
}

TEST(Utf8, UnicodeSpace) {
  for (std::uint32_t cp : {0x09u, 0x0Du, 0x20u, 0x85u, 0xA0u, 0x2000u, 0x200Au, 0x3000u}) {
    EXPECT_TRUE(base::IsUnicodeSpace(cp)) << cp;
  }
  for (std::uint32_t cp : {0x08u, 0x1Fu, 0x41u, 0x200Bu, 0xFEFFu}) {
    EXPECT_FALSE(base::IsUnicodeSpace(cp)) << cp;
  }
}

// Shape checks only the lead byte, the continuation bytes and the length; everything Strict
// adds on top (overlong forms, surrogates, the U+10FFFF limit) decodes as it stands.
TEST(Utf8, ShapeDecodesWhatStrictRejectsForRangeOnly) {
  struct Case {
    std::string_view text;
    std::uint32_t codePoint;
    std::size_t size;
    bool valid;
  };
  const Case cases[] = {
      {"\xC2\xA9", 0xA9, 2, true},
      {"\xC0\xAF", 0x2F, 2, true},              // overlong two-byte form
      {"\xE0\x81\x81", 0x41, 3, true},          // overlong three-byte form
      {"\xED\xA0\x80", 0xD800, 3, true},        // surrogate
      {"\xF4\x90\x80\x80", 0x110000, 4, true},  // beyond U+10FFFF
      {"\xF7\xBF\xBF\xBF", 0x1FFFFF, 4, true},
      {"\x80", 0x80, 1, false},              // continuation byte as lead
      {"\xF8\x88\x80\x80", 0xF8, 1, false},  // five-byte lead
      {"\xE2\x82", 0xE2, 1, false},          // truncated
      {"\xE2\x28\xA1", 0xE2, 1, false},      // bad continuation
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    const base::Utf8Char got = base::DecodeUtf8(c.text, 0, base::Utf8Check::Shape);
    EXPECT_EQ(got.codePoint, c.codePoint);
    EXPECT_EQ(got.size, c.size);
    EXPECT_EQ(got.valid, c.valid);
  }
}

TEST(Utf8, FirstInvalidNamesTheOffsetOfTheFirstBadByte) {
  EXPECT_EQ(base::FirstInvalidUtf8(""), std::nullopt);
  EXPECT_EQ(base::FirstInvalidUtf8("caf\xC3\xA9 \xF0\x9F\x98\x80"), std::nullopt);
  EXPECT_EQ(base::FirstInvalidUtf8("ab\xC3\xA9\xFF\xFF"), 4u);
  EXPECT_EQ(base::FirstInvalidUtf8("ab\xED\xA0\x80"), 2u);  // surrogate
  EXPECT_EQ(base::FirstInvalidUtf8("abc\xE2\x82"), 3u);     // cut off at the end
}

}  // namespace
