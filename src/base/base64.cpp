/*
 * Encodes bytes to padded base64 and decodes them back. One alphabet string drives both
 * directions: the encoder indexes it, and the decoder looks bytes up in a reverse table built from
 * it at compile time. Lenient decoding is a rewrite placed before the strict decoder: the text is
 * normalized first, then decoded by a second call in strict mode. Input the rewrite refuses fails
 * with a plain message, without a byte offset.
 */
#include "base/base64.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace base {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Bytes outside the alphabet, '=' and line breaks included, map to -1, so the sign of a lookup
// tells digits from everything else.
constexpr std::array<int, 256> makeDecodeMap() {
  std::array<int, 256> map{};
  for (auto& v : map) v = -1;
  for (size_t i = 0; i < kAlphabet.size(); ++i) {
    map[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
  }
  return map;
}
constexpr std::array<int, 256> kDecode = makeDecodeMap();

std::unexpected<Error> corrupt(size_t at) {
  return Fail("illegal base64 data at input byte " + std::to_string(at));
}

bool isNewline(char c) { return c == '\n' || c == '\r'; }

// The input Lenient accepts, rewritten as the equivalent Strict input: blanks dropped and the
// padding completed. Empty when it is malformed.
std::optional<std::string> normalizeLenient(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  size_t padding = 0;
  for (char c : text) {
    if (c == ' ' || c == '\t' || isNewline(c)) continue;
    if (c == '=') {
      ++padding;
    } else if (padding > 0 || kDecode[static_cast<unsigned char>(c)] < 0) {
      return std::nullopt;
    } else {
      out += c;
    }
  }
  // The padding seen was only counted; it is rebuilt from the length, so "QQ=" becomes "QQ==". A
  // remainder of one is refused because a single digit holds 6 bits, less than a byte.
  if (padding > 2 || out.size() % 4 == 1) return std::nullopt;
  while (out.size() % 4 != 0) out += '=';
  return out;
}

}  // namespace

std::string EncodeBase64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) |
                 (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                 static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  size_t rest = bytes.size() - i;
  // Missing bytes count as zero bits: a lone 'A' (0x41) gives the digits 16 and 16, hence "QQ==".
  if (rest > 0) {
    uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

Result<std::string> DecodeBase64(std::string_view src, Base64Input input) {
  if (input == Base64Input::Lenient) {
    std::optional<std::string> strict = normalizeLenient(src);
    if (!strict) return Fail("illegal base64 data");
    return DecodeBase64(*strict, Base64Input::Strict);
  }
  // Follows the reference decoder quantum by quantum so that error offsets match it.
  std::string out;
  out.reserve(src.size() / 4 * 3);
  size_t si = 0;
  while (si < src.size()) {
    int quantum[4] = {0, 0, 0, 0};
    size_t j = 0;
    size_t dlen = 4;
    bool end = false;
    for (; j < 4; ++j) {
      // Input may end only between groups. Inside one, the offset steps back by the digits read,
      // so "QUI" fails at byte 0.
      if (si == src.size()) {
        if (j == 0) return out;
        return corrupt(si - j);
      }
      char in = src[si++];
      int v = kDecode[static_cast<unsigned char>(in)];
      if (v >= 0) {
        quantum[j] = v;
        continue;
      }
      if (isNewline(in)) {
        // Cancels the loop's increment so that a line break takes no slot. At j == 0 the unsigned
        // value wraps, and ++j brings it back to 0.
        --j;
        continue;
      }
      if (in != '=') return corrupt(si - 1);
      // Padding: only after two or three characters of the group.
      if (j < 2) return corrupt(si - 1);
      if (j == 2) {
        while (si < src.size() && isNewline(src[si])) ++si;
        if (si == src.size()) return corrupt(src.size());
        if (src[si] != '=') return corrupt(si - 1);
        ++si;
      }
      while (si < src.size() && isNewline(src[si])) ++si;
      if (si < src.size()) return corrupt(si);
      // Two digits carry one byte and three carry two, so dlen - 1 bytes are appended below.
      dlen = j;
      end = true;
      break;
    }
    uint32_t v = (static_cast<uint32_t>(quantum[0]) << 18) |
                 (static_cast<uint32_t>(quantum[1]) << 12) |
                 (static_cast<uint32_t>(quantum[2]) << 6) | static_cast<uint32_t>(quantum[3]);
    out += static_cast<char>((v >> 16) & 0xFF);
    if (dlen >= 3) out += static_cast<char>((v >> 8) & 0xFF);
    if (dlen >= 4) out += static_cast<char>(v & 0xFF);
    if (end) break;
    while (si < src.size() && isNewline(src[si])) ++si;
  }
  return out;
}

}  // namespace base
