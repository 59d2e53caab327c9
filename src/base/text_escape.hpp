// Escaping text for messages (double-quoted "%q" form) and for JSON string literals: the one
// escaper every layer uses. The options keep apart what the callers' outputs differ in.
#pragma once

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
  // With checkUtf8: the C1 control characters U+0080..U+009F written as \u00NN.
  bool escapeC1 = false;
};

// The forms in use. Every byte from 0x80 up copied as it stands:
inline constexpr QuoteOptions kQuoteBytes{
    .letterEscapes = true, .checkUtf8 = false, .escapeC1 = false};
// As kQuoteBytes, with \n, \r and \t the only letter escapes:
inline constexpr QuoteOptions kQuoteFewLetters{
    .letterEscapes = false, .checkUtf8 = false, .escapeC1 = false};
// Well-formed UTF-8 kept, other bytes from 0x80 up as \xNN:
inline constexpr QuoteOptions kQuoteUtf8{
    .letterEscapes = true, .checkUtf8 = true, .escapeC1 = false};
// As kQuoteUtf8, with the C1 control characters as \u00NN:
inline constexpr QuoteOptions kQuoteUtf8C1{
    .letterEscapes = true, .checkUtf8 = true, .escapeC1 = true};

// `text` in double quotes with escapes, as `options` say (hex digits in lower case).
std::string Quote(std::string_view text, QuoteOptions options = kQuoteBytes);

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
