// Decoding and encoding UTF-8 one code point at a time, tolerant of bad input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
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

// How much of UTF-8's rules DecodeUtf8 holds a sequence to.
enum class Utf8Check {
  // Well-formed UTF-8 only: overlong forms, surrogates and values above U+10FFFF are rejected.
  Strict,
  // Only the shape: a lead byte 0xC0-0xF7, its continuation bytes, not cut off. Overlong forms,
  // surrogates and values up to 0x1FFFFF decode as they stand, as the YAML emitter of kubeconfig
  // files reads its input.
  Shape,
};

// The code point starting at `text[pos]` (pos < text.size()), checked as `check` says.
Utf8Char DecodeUtf8(std::string_view text, std::size_t pos, Utf8Check check = Utf8Check::Strict);

// Offset of the first byte that is not part of well-formed UTF-8, or nullopt when all are.
std::optional<std::size_t> FirstInvalidUtf8(std::string_view text);

// Appends `codePoint` encoded as UTF-8.
void AppendUtf8(std::string& out, std::uint32_t codePoint);

// Whether `codePoint` has the Unicode White_Space property.
bool IsUnicodeSpace(std::uint32_t codePoint);

}  // namespace base
