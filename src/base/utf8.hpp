// Decoding and encoding UTF-8 one code point at a time, tolerant of bad input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace base {

// One decoded code point; `valid` is false for a byte that does not start a well-formed
// sequence (then `size` is 1 and `codePoint` is the byte).
struct Utf8Char {
  std::uint32_t codePoint = 0;
  std::size_t size = 1;
  bool valid = true;
};

// The code point starting at `text[pos]` (pos < text.size()). Rejects overlong forms,
// surrogates and values above U+10FFFF.
Utf8Char DecodeUtf8(std::string_view text, std::size_t pos);

// Appends `codePoint` encoded as UTF-8.
void AppendUtf8(std::string& out, std::uint32_t codePoint);

// Whether `codePoint` has the Unicode White_Space property.
bool IsUnicodeSpace(std::uint32_t codePoint);

}  // namespace base
