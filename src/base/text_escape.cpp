#include "base/text_escape.hpp"

#include <cstdint>

#include "base/unicode_tables.hpp"
#include "base/utf8.hpp"

namespace base {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendHexByte(std::string& out, const char* prefix, std::uint32_t b) {
  out += prefix;
  out += kHex[(b >> 4) & 0xF];
  out += kHex[b & 0xF];
}

// \uNNNN, or \UNNNNNNNN above U+FFFF.
void appendUnicodeEscape(std::string& out, std::uint32_t cp) {
  out += cp > 0xFFFF ? "\\U" : "\\u";
  for (int shift = cp > 0xFFFF ? 28 : 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 0xF];
}

// The letter of the escape of an ASCII byte both forms share, or 0.
char commonLetter(unsigned char b) {
  switch (b) {
    case '"': return '"';
    case '\\': return '\\';
    case '\n': return 'n';
    case '\r': return 'r';
    case '\t': return 't';
    default: return 0;
  }
}

}  // namespace

bool IsPrintable(std::uint32_t codePoint) {
  if (codePoint < 0x80) return codePoint >= 0x20 && codePoint < 0x7F;
  return (UnicodeProperties(codePoint) & kNotPrintable) == 0;
}

std::string Quote(std::string_view text, QuoteOptions options) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x80 && options.checkUtf8) {
      const Utf8Char c = DecodeUtf8(text, i);
      if (!c.valid) {
        appendHexByte(out, "\\x", b);
      } else if (options.escapeNonPrintable && !IsPrintable(c.codePoint)) {
        appendUnicodeEscape(out, c.codePoint);
      } else {
        out.append(text.substr(i, c.size));
      }
      i += c.size;
      continue;
    }
    ++i;
    if (const char letter = commonLetter(b)) {
      out += '\\';
      out += letter;
      continue;
    }
    if (options.letterEscapes) {
      const char letter = b == '\a' ? 'a' : b == '\b' ? 'b' : b == '\f' ? 'f' : b == '\v' ? 'v' : 0;
      if (letter != 0) {
        out += '\\';
        out += letter;
        continue;
      }
    }
    if (b < 0x20 || b == 0x7F) {
      appendHexByte(out, "\\x", b);
    } else {
      out += static_cast<char>(b);
    }
  }
  out += '"';
  return out;
}

void AppendJsonString(std::string& out, std::string_view text, JsonStringOptions options) {
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    // Copy runs of bytes that need no escape in one go.
    std::size_t run = i;
    while (run < text.size()) {
      const auto b = static_cast<unsigned char>(text[run]);
      if (b < 0x20 || b >= 0x80 || b == '"' || b == '\\') break;
      if (options.escapeHtml && (b == '<' || b == '>' || b == '&')) break;
      ++run;
    }
    out.append(text.substr(i, run - i));
    i = run;
    if (i >= text.size()) break;
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x80) {
      const Utf8Char c = DecodeUtf8(text, i);
      if (!c.valid) {
        out += "\\ufffd";
      } else if (options.escapeHtml && (c.codePoint == 0x2028 || c.codePoint == 0x2029)) {
        appendUnicodeEscape(out, c.codePoint);
      } else {
        out.append(text.substr(i, c.size));
      }
      i += c.size;
      continue;
    }
    ++i;
    if (const char letter = commonLetter(b)) {
      out += '\\';
      out += letter;
    } else if (options.letterEscapes && (b == '\b' || b == '\f')) {
      out += b == '\b' ? "\\b" : "\\f";
    } else {
      appendUnicodeEscape(out, b);
    }
  }
  out += '"';
}

}  // namespace base
