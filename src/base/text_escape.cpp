#include "base/text_escape.hpp"

#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

// Whether a byte of JSON text needs more than a copy: a control byte, a quote or backslash,
// a byte from 0x80 up (checked as UTF-8), and with `html` "<", ">" and "&".
[[maybe_unused]] constexpr bool needsAttention(unsigned char b, bool html) {
  return b < 0x20 || b >= 0x80 || b == '"' || b == '\\' ||
         (html && (b == '<' || b == '>' || b == '&'));
}

// The end of the run of bytes from `i` on that copy as they stand. Output strings are mostly
// such runs, and every key and value goes through here: 16 bytes are checked at a time.
std::size_t plainRunEnd(std::string_view text, std::size_t i, bool html) {
#ifdef __SSE2__
  // The bits of the bytes of `block` that need attention.
  const auto attention = [html](__m128i block) {
    __m128i hit = _mm_or_si128(
        // Bytes below 0x20 or from 0x80 up: as signed bytes, those less than 0x20.
        _mm_cmplt_epi8(block, _mm_set1_epi8(0x20)),
        _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('"')),
                     _mm_cmpeq_epi8(block, _mm_set1_epi8('\\'))));
    if (html) {
      hit =
          _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('<')),
                                         _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('>')),
                                                      _mm_cmpeq_epi8(block, _mm_set1_epi8('&')))));
    }
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
  };
  for (; i + 16 <= text.size(); i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    if (const unsigned mask = attention(block))
      return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
  // The last bytes, copied into a block of their own (short keys and values are all tail).
  if (const std::size_t left = text.size() - i; left > 0) {
    alignas(16) char tail[16] = {};
    std::memcpy(tail, text.data() + i, left);
    const unsigned mask =
        attention(_mm_load_si128(reinterpret_cast<const __m128i*>(tail))) | (1u << left);
    return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
  return i;
#else
  while (i < text.size() && !needsAttention(static_cast<unsigned char>(text[i]), html)) ++i;
  return i;
#endif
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
  std::size_t i = plainRunEnd(text, 0, options.escapeHtml);
  if (i == text.size()) {
    // Nothing to escape (nearly every name and value): the literal in two writes, which
    // costs less than three appends.
    const std::size_t at = out.size();
    out.append(text.size() + 2, '"');
    if (!text.empty()) std::memcpy(out.data() + at + 1, text.data(), text.size());
    return;
  }
  out += '"';
  out.append(text.data(), i);
  while (i < text.size()) {
    // Copy runs of bytes that need no escape in one go.
    const std::size_t run = plainRunEnd(text, i, options.escapeHtml);
    out.append(text.data() + i, run - i);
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
