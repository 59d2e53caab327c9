#include "base/text_escape.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// ASCII: the control bytes and DEL are not printable, everything from the space to "~" is.
TEST(IsPrintable, AsciiFromSpaceToTilde) {
  for (std::uint32_t c = 0; c < 0x80; ++c) {
    EXPECT_EQ(base::IsPrintable(c), c >= 0x20 && c < 0x7F) << c;
  }
}

// The default form: every byte from 0x80 up as it stands.
TEST(Quote, EscapesControlBytesAndKeepsHighBytes) {
  EXPECT_EQ(base::Quote(""), "\"\"");
  EXPECT_EQ(base::Quote("a\"b\\c\n\r\t"), R"("a\"b\\c\n\r\t")");
  EXPECT_EQ(base::Quote("\a\b\f\v"), R"("\a\b\f\v")");
  EXPECT_EQ(base::Quote(std::string("\x00\x1b\x7f", 3)), R"("\x00\x1b\x7f")");
  EXPECT_EQ(base::Quote("\xff\xc3\xa9"), "\"\xff\xc3\xa9\"");
}

TEST(Quote, FewLettersWritesOtherControlsInHex) {
  EXPECT_EQ(base::Quote("\a\b\f\v\n\r\t\"", base::kQuoteFewLetters),
            R"("\x07\x08\x0c\x0b\n\r\t\"")");
  EXPECT_EQ(base::Quote("\xff", base::kQuoteFewLetters), "\"\xff\"");
}

TEST(Quote, PrintableKeepsPrintableTextAndEscapesEverythingElse) {
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"abc", R"("abc")"},
      {"", R"("")"},
      {"a\"b\\c\n\t", R"("a\"b\\c\n\t")"},
      {std::string("nul\0x", 5), R"("nul\x00x")"},
      {"\x01\x7f", R"("\x01\x7f")"},
      // Printable text stays as it is, also above U+FFFF.
      {"caf\xc3\xa9 \xe2\x9c\x96 \xf0\x9f\x98\x80 \xf0\x9d\x90\x80",
       "\"caf\xc3\xa9 \xe2\x9c\x96 \xf0\x9f\x98\x80 \xf0\x9d\x90\x80\""},
      // Bytes that are not UTF-8: stray, cut off.
      {"bad\xff", R"("bad\xff")"},
      {"\xe2\x82", R"("\xe2\x82")"},
      // Controls, spaces other than U+0020, format, private-use and unassigned characters.
      {"\xc2\x85", R"("\u0085")"},
      {"no\xc2\xa0"
       "break",
       R"("no\u00a0break")"},
      {"zero\xe2\x80\x8bwidth", R"("zero\u200bwidth")"},
      {"line\xe2\x80\xa8sep", R"("line\u2028sep")"},
      {"\xef\xbb\xbf\xc2\xad", R"("\ufeff\u00ad")"},
      {"\xee\x80\x80", R"("\ue000")"},
      {"\xf4\x8f\xbf\xbf", R"("\U0010ffff")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(base::Quote(c.in, base::kQuotePrintable), c.want);
  }
}

TEST(JsonString, EscapesForEmbeddingAndReplacesInvalidUtf8) {
  struct Case {
    std::string in;
    std::string want;           // letter escapes for \b and \f
    std::string wantNoLetters;  // \u escapes for them
  };
  const Case cases[] = {
      {"plain text", R"("plain text")", R"("plain text")"},
      {"q\"b\\", R"("q\"b\\")", R"("q\"b\\")"},
      {"\n\r\t", R"("\n\r\t")", R"("\n\r\t")"},
      {"\b\f", R"("\b\f")", R"("\u0008\u000c")"},
      {std::string("\x00\x1f\x7f", 3), "\"\\u0000\\u001f\x7f\"", "\"\\u0000\\u001f\x7f\""},
      {"<a>&", R"("\u003ca\u003e\u0026")", R"("\u003ca\u003e\u0026")"},
      {"\xe2\x80\xa8\xe2\x80\xa9", R"("\u2028\u2029")", R"("\u2028\u2029")"},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\"", "\"caf\xc3\xa9\""},
      {"x\xff\xe2\x82y", R"("x\ufffd\ufffd\ufffdy")", R"("x\ufffd\ufffd\ufffdy")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    std::string out = "prefix:";
    base::AppendJsonString(out, c.in);
    EXPECT_EQ(out, "prefix:" + c.want);
    std::string noLetters;
    base::AppendJsonString(noLetters, c.in, {.letterEscapes = false, .escapeHtml = true});
    EXPECT_EQ(noLetters, c.wantNoLetters);
  }
}

// Without the HTML-safe escapes only what JSON itself needs is escaped.
TEST(JsonString, PlainFormLeavesMarkupCharactersAlone) {
  std::string out;
  base::AppendJsonString(out, "<a href=\"x\">&\xe2\x80\xa8\b\xff</a>",
                         {.letterEscapes = true, .escapeHtml = false});
  EXPECT_EQ(out, "\"<a href=\\\"x\\\">&\xe2\x80\xa8\\b\\ufffd</a>\"");
}

// Strings are checked 16 bytes at a time, with the last bytes in a block of their own: a byte
// that needs an escape is found wherever it stands, in a long string or a short one.
TEST(AppendJsonString, FindsEveryEscapeWhereverItStands) {
  struct Case {
    std::string byte, html, plain;  // the byte(s), and as written with and without escapeHtml
  };
  const std::vector<Case> cases = {
      {"\"", "\\\"", "\\\""},
      {"\\", "\\\\", "\\\\"},
      {"\n", "\\n", "\\n"},
      {"\x01", "\\u0001", "\\u0001"},
      {"\x1f", "\\u001f", "\\u001f"},
      {"<", "\\u003c", "<"},
      {">", "\\u003e", ">"},
      {"&", "\\u0026", "&"},
      {"\x7f", "\x7f", "\x7f"},
      {" ", " ", " "},
      {"\xC3\xA9", "\xC3\xA9", "\xC3\xA9"},
      {"\xE2\x80\xA8", "\\u2028", "\xE2\x80\xA8"},
      {"\xff", "\\ufffd", "\\ufffd"},
  };
  for (std::size_t length : {1u, 15u, 16u, 17u, 40u}) {
    for (std::size_t at = 0; at < length; ++at) {
      for (const Case& c : cases) {
        const std::string before(at, 'a'), after(length - at - 1, 'b');
        for (bool html : {true, false}) {
          std::string out = "x";
          base::AppendJsonString(out, before + c.byte + after,
                                 {.letterEscapes = true, .escapeHtml = html});
          EXPECT_EQ(out, "x\"" + before + (html ? c.html : c.plain) + after + "\"")
              << "byte " << base::Quote(c.byte) << " at " << at << " of " << length;
        }
      }
    }
  }
  std::string empty;
  base::AppendJsonString(empty, "");
  EXPECT_EQ(empty, "\"\"");
}

}  // namespace
