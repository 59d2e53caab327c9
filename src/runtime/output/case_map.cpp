/*
 * Changes the case of UTF-8 text one code point at a time. ToUpper and ToLower each pass mapCase
 * two mappings, one for ASCII bytes and one for wide characters. mapCase copies the text through
 * them into a new string, asking the C library only for non-ASCII characters.
 */
#include "runtime/output/case_map.hpp"

#include <locale.h>
#include <wctype.h>

#include "base/utf8.hpp"

namespace runtime {

namespace {

// The C.UTF-8 character classes, independent of the process's global locale; null when the C
// library lacks them, and then only ASCII letters change case.
locale_t unicodeLocale() {
  // Made once, on first use, and kept for the life of the process.
  static const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  return locale;
}

template <typename Ascii, typename Wide>
std::string mapCase(std::string_view text, Ascii ascii, Wide wide) {
  std::string out;
  out.reserve(text.size());
  const locale_t locale = unicodeLocale();
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      out += static_cast<char>(ascii(byte));
      ++i;
      continue;
    }
    base::Utf8Char c = base::DecodeUtf8(text, i);
    // Without a locale the wide mapping must not be called, so even valid characters are copied
    // through unchanged.
    if (!c.valid || locale == locale_t{}) {
      out.append(text.substr(i, c.size));
    } else {
      const auto mapped =
          static_cast<std::uint32_t>(wide(static_cast<wint_t>(c.codePoint), locale));
      base::AppendUtf8(out, mapped <= 0x10FFFF ? mapped : c.codePoint);
    }
    i += c.size;
  }
  return out;
}

}  // namespace

std::string ToUpper(std::string_view text) {
  // 'a' is 97, and 97 - 32 gives 65, 'A'.
  return mapCase(
      text, [](unsigned char b) { return b >= 'a' && b <= 'z' ? b - 32 : b; },
      [](wint_t c, locale_t l) { return ::towupper_l(c, l); });
}

std::string ToLower(std::string_view text) {
  return mapCase(
      text, [](unsigned char b) { return b >= 'A' && b <= 'Z' ? b + 32 : b; },
      [](wint_t c, locale_t l) { return ::towlower_l(c, l); });
}

}  // namespace runtime
