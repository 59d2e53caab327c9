// Decoding one UTF-8 sequence, for the escaping done by quoted log text and JSON values.
#pragma once

#include <cstddef>
#include <string_view>

namespace runtime::logentry {

// The length of the well-formed UTF-8 sequence starting at `text[i]` (1 to 4) with its code
// point in `codePoint`, or 0 when the bytes there are not well formed (bad lead or
// continuation byte, truncated, overlong, surrogate, beyond U+10FFFF).
inline std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t &codePoint) {
  const auto b = static_cast<unsigned char>(text[i]);
  std::size_t len = 0;
  char32_t cp = 0;
  if (b < 0x80) {
    len = 1;
    cp = b;
  } else if ((b & 0xe0) == 0xc0) {
    len = 2;
    cp = b & 0x1f;
  } else if ((b & 0xf0) == 0xe0) {
    len = 3;
    cp = b & 0x0f;
  } else if ((b & 0xf8) == 0xf0) {
    len = 4;
    cp = b & 0x07;
  }
  if (len == 0 || i + len > text.size())
    return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto cb = static_cast<unsigned char>(text[i + k]);
    if ((cb & 0xc0) != 0x80)
      return 0;
    cp = (cp << 6) | (cb & 0x3f);
  }
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
    return 0;
  codePoint = cp;
  return len;
}

} // namespace runtime::logentry
