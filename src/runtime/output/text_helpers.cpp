/*
 * Measures the terminal columns a string takes, beside a plain prefix test. DisplayWidth goes
 * through the text once, left to right: printable ASCII is counted directly, a recognised escape
 * sequence is skipped whole, and the rest is decoded as UTF-8 and measured by code point. The
 * functions share no state, so a result depends on the arguments alone.
 */
#include "runtime/output/text_helpers.hpp"

#include "base/unicode_tables.hpp"
#include "base/utf8.hpp"

namespace runtime {

namespace {

std::size_t codePointWidth(std::uint32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return 0;  // control characters
  if (cp < 0x300) return 1;
  const std::uint8_t properties = base::UnicodeProperties(cp);
  // Zero width is tested first, so it wins for a code point that carries both properties.
  if (properties & base::kZeroWidth) return 0;
  return (properties & base::kWide) ? 2 : 1;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the ANSI sequence ESC "[" (digits{1,3} (";" digits{1,3})*)? ("m"|"K"|"|")
// at `text[pos]`, or 0 when none starts there.
std::size_t ansiSequenceLength(std::string_view text, std::size_t pos) {
  std::size_t i = pos + 1;
  if (i >= text.size() || text[i] != '[') return 0;
  ++i;
  bool needNumber = false;
  while (i < text.size()) {
    std::size_t digits = 0;
    while (i < text.size() && isDigit(text[i]) && digits < 3) ++i, ++digits;
    if (digits == 0) {
      if (needNumber) return 0;
      break;
    }
    if (i < text.size() && text[i] == ';') {
      ++i;
      // After a ";" another number must follow: ESC "[1;m" gives 0, while ESC "[m" with no number
      // at all is accepted.
      needNumber = true;
      continue;
    }
    break;
  }
  if (i >= text.size()) return 0;
  const char end = text[i];
  return end == 'm' || end == 'K' || end == '|' ? i + 1 - pos : 0;
}

}  // namespace

bool BeginsWith(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }

std::size_t DisplayWidth(std::string_view text) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte < 0x7F) {
      ++width, ++i;
      continue;
    }
    if (byte == 0x1B) {
      if (std::size_t n = ansiSequenceLength(text, i)) {
        i += n;
        continue;
      }
    }
    base::Utf8Char c = base::DecodeUtf8(text, i);
    // An ESC that starts no known sequence also ends up here and, as a control character, adds
    // nothing; the characters after it count as ordinary text. Bytes that do not decode count one
    // column.
    width += c.valid ? codePointWidth(c.codePoint) : 1;
    i += c.size;
  }
  return width;
}

}  // namespace runtime
