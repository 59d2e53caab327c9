/*
 * Converts between UTF-8 bytes and code points, and tells which code points are white space.
 * Decoding reports a bad sequence as a single invalid byte instead of failing, so a loop that
 * advances by the returned size always moves on and resumes at the very next byte. The validity
 * scan is such a loop and stops at the first invalid result. The functions share no state.
 */
#include "base/utf8.hpp"

namespace base {

Utf8Char DecodeUtf8(std::string_view text, std::size_t pos, Utf8Check check) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t size = 0;
  std::uint32_t cp = 0;
  std::uint32_t min = 0;
  const bool strict = check == Utf8Check::Strict;
  // 0xC0 and 0xC1 could only start overlong forms of ASCII, and leads from 0xF5 up only values
  // above U+10FFFF, so Strict refuses them at once.
  if (lead >= (strict ? 0xC2 : 0xC0) && lead <= 0xDF) {
    size = 2, cp = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3, cp = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= (strict ? 0xF4 : 0xF7)) {
    size = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    return {lead, 1, false};
  }
  if (pos + size > text.size()) return {lead, 1, false};
  for (std::size_t i = 1; i < size; ++i) {
    const unsigned char next = byte(pos + i);
    if ((next & 0xC0) != 0x80) return {lead, 1, false};
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 through 0x82 to 0x20AC.
    cp = (cp << 6) | (next & 0x3F);
  }
  // `min` catches the overlong forms the lead byte does not reveal, such as E0 80 80, which
  // decodes to 0.
  if (strict && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) {
    return {lead, 1, false};
  }
  return {cp, size, true};
}

std::optional<std::size_t> FirstInvalidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = DecodeUtf8(text, i);
    if (!c.valid) return i;
    i += c.size;
  }
  return std::nullopt;
}

void AppendUtf8(std::string& out, std::uint32_t cp) {
  // The value is not validated: a surrogate is written as three bytes like its neighbours.
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool IsUnicodeSpace(std::uint32_t cp) {
  if (cp <= 0x20) return cp == 0x20 || (cp >= 0x09 && cp <= 0x0D);
  switch (cp) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return cp >= 0x2000 && cp <= 0x200A;
  }
}

}  // namespace base
