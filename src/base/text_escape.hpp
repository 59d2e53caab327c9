// Escaping text for messages (double-quoted "%q" form) and for JSON string literals: the one
// escaper every layer uses. The options keep apart what the callers' outputs differ in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace base {

// What Quote does beyond escaping `"`, `\`, \n, \r, \t and other control bytes (as \xNN).
struct QuoteOptions {
  // \a \b \f \v written as such; otherwise as \x07 \x08 \x0c \x0b.
  bool letterEscapes = true;
  // Bytes from 0x80 up that are not part of well-formed UTF-8 written as \xNN, well-formed
  // characters kept; otherwise every byte from 0x80 up is copied as it stands.
  bool checkUtf8 = false;
  // With checkUtf8: the characters that are not printable (controls such as U+0085, format
  // characters such as U+200B, spaces other than U+0020 such as U+00A0 and U+2028, private-use
  // and unassigned code points) written as \uNNNN, or \UNNNNNNNN above U+FFFF.
  bool escapeNonPrintable = false;
};

// The forms in use. Every byte from 0x80 up copied as it stands:
inline constexpr QuoteOptions kQuoteBytes{
    .letterEscapes = true, .checkUtf8 = false, .escapeNonPrintable = false};
// As kQuoteBytes, with \n, \r and \t the only letter escapes:
inline constexpr QuoteOptions kQuoteFewLetters{
    .letterEscapes = false, .checkUtf8 = false, .escapeNonPrintable = false};
// Printable characters kept, every other one escaped, bytes that are not part of well-formed
// UTF-8 as \xNN: the "%q" of messages, which cannot hide text or drive the terminal.
inline constexpr QuoteOptions kQuotePrintable{
    .letterEscapes = true, .checkUtf8 = true, .escapeNonPrintable = true};

// `text` in double quotes with escapes, as `options` say (hex digits in lower case).
std::string Quote(std::string_view text, QuoteOptions options = kQuoteBytes);

// Whether `codePoint` is printable: a letter, mark, number, punctuation or symbol, or U+0020.
bool IsPrintable(std::uint32_t codePoint);

// What AppendJsonString does beyond its fixed escapes.
struct JsonStringOptions {
  // Backspace and form feed written as \b and \f; otherwise as \u0008 and \u000c.
  bool letterEscapes = true;
  // "<", ">", "&", U+2028 and U+2029 as \u escapes, so the text is safe to embed in HTML or
  // script; otherwise as they stand.
  bool escapeHtml = true;
};

// Appends `text` as a JSON string literal: `"`, `\`, \n, \r, \t and other control bytes
// (\u00NN) escaped, each byte that is not part of well-formed UTF-8 as \ufffd, and the rest as
// `options` say.
void AppendJsonString(std::string& out, std::string_view text,
                      JsonStringOptions options = {.letterEscapes = true, .escapeHtml = true});

}  // namespace base
