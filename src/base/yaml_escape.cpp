/*
 * Decides which code points can stand as they are in a double-quoted scalar and spells out an
 * escape for a given one. The two functions share nothing but the policy, and the escaper never
 * asks whether its code point needed escaping.
 */
#include "base/yaml_escape.hpp"

namespace base {

// Also true for the double quote and the backslash, which still need an escape inside double
// quotes.
bool YamlPrintable(std::uint32_t cp, YamlPolicy policy) {
  if (cp == 0x0A) return policy == YamlPolicy::Kubectl;
  if (cp == 0x2028 || cp == 0x2029) return policy == YamlPolicy::Kubectl;
  if (cp >= 0x10000) return policy == YamlPolicy::Family && cp <= 0x10FFFF;
  return (cp >= 0x20 && cp <= 0x7E) || (cp >= 0xA0 && cp <= 0xD7FF) ||
         (cp >= 0xE000 && cp <= 0xFFFD && cp != 0xFEFF);
}

void AppendYamlEscape(std::string& out, std::uint32_t cp, YamlPolicy policy) {
  struct Letter {
    std::uint32_t code;
    char letter;
    bool kubectlOnly;
  };
  static constexpr Letter kLetters[] = {
      {0x00, '0', false}, {0x07, 'a', false},  {0x08, 'b', false},  {0x09, 't', false},
      {0x0A, 'n', false}, {0x0B, 'v', false},  {0x0C, 'f', false},  {0x0D, 'r', false},
      {0x1B, 'e', false}, {0x22, '"', false},  {0x5C, '\\', false}, {0x85, 'N', true},
      {0xA0, '_', true},  {0x2028, 'L', true}, {0x2029, 'P', true},
  };
  for (const Letter& l : kLetters) {
    if (l.code == cp && (!l.kubectlOnly || policy == YamlPolicy::Kubectl)) {
      out += '\\';
      out += l.letter;
      return;
    }
  }
  const int digits = cp <= 0xFF ? 2 : cp <= 0xFFFF ? 4 : 8;
  out += digits == 2 ? "\\x" : digits == 4 ? "\\u" : "\\U";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
    out += "0123456789ABCDEF"[(cp >> shift) & 0xF];
}

}  // namespace base
