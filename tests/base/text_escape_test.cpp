#include "base/text_escape.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// The default form: every byte from 0x80 up as it stands.
TEST(Quote, EscapesControlBytesAndKeepsHighBytes) {
  EXPECT_EQ(base::Quote(""), "\"\"");
  EXPECT_EQ(base::Quote("a\"b\\c\n\r\t"), R"("a\"b\\c\n\r\t")");
  EXPECT_EQ(base::Quote("\a\b\f\v"), R"("\a\b\f\v")");
  EXPECT_EQ(base::Quote(std::string("\x00\x1b\x7f", 3)), R"("\x00\x1b\x7f")");
  EXPECT_EQ(base::Quote("\xff\xc3\xa9"), "\"\xff\xc3\xa9\"");
}

TEST(Quote, FewLettersWritesOtherControlsInHex) {
  EXPECT_EQ(base::Quote("\a\b\f\v\n\r\t\"", base::kQuoteFewLetters), R"("\x07\x08\x0c\x0b\n\r\t\"")");
  EXPECT_EQ(base::Quote("\xff", base::kQuoteFewLetters), "\"\xff\"");
}

TEST(Quote, Utf8KeepsWellFormedTextAndEscapesStrayBytes) {
  auto quote = [](std::string_view text) { return base::Quote(text, base::kQuoteUtf8); };
  EXPECT_EQ(quote(""), "\"\"");
  EXPECT_EQ(quote("a\"b\\c\n\t"), "\"a\\\"b\\\\c\\n\\t\"");
  EXPECT_EQ(quote(std::string("\x01\x7f", 2)), "\"\\x01\\x7f\"");
  EXPECT_EQ(quote("h\xC3\xA9"), "\"h\xC3\xA9\"");  // valid UTF-8 kept
  EXPECT_EQ(quote("\xC3"), "\"\\xc3\"");            // truncated sequence escaped
  EXPECT_EQ(quote("\xc2\x85"), "\"\xc2\x85\"");     // C1 control kept in this form
}

TEST(Quote, Utf8C1EscapesControlsAndInvalidUtf8) {
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"abc", R"("abc")"},
      {"", R"("")"},
      {"tab\there", R"("tab\there")"},
      {"back\\slash", R"("back\\slash")"},
      {std::string("nul\0x", 5), R"("nul\x00x")"},
      {"\x7f", R"("\x7f")"},
      {"caf\xc3\xa9 \xe2\x9c\x96", "\"caf\xc3\xa9 \xe2\x9c\x96\""},
      {"bad\xff", R"("bad\xff")"},
      {"\xc2\x85", R"("\u0085")"},
      {"\xe2\x82", R"("\xe2\x82")"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(base::Quote(c.in, base::kQuoteUtf8C1), c.want);
  }
}

TEST(JsonString, EscapesForEmbeddingAndReplacesInvalidUtf8) {
  struct Case {
    std::string in;
    std::string want;         // letter escapes for \b and \f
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

}  // namespace
