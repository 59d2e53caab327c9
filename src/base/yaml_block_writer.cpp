#include "base/yaml_block_writer.hpp"

#include <cstdint>
#include <vector>

#include "base/utf8.hpp"
#include "base/yaml_plain_scalar.hpp"

namespace base {
namespace {

// The one escape table and printable check of both policies.
bool printable(std::uint32_t cp, YamlPolicy policy) {
  if (cp == 0x0A) return policy == YamlPolicy::Kubectl;
  if (cp == 0x2028 || cp == 0x2029) return policy == YamlPolicy::Kubectl;
  if (cp >= 0x10000) return policy == YamlPolicy::Family && cp <= 0x10FFFF;
  return (cp >= 0x20 && cp <= 0x7E) || (cp >= 0xA0 && cp <= 0xD7FF) ||
         (cp >= 0xE000 && cp <= 0xFFFD && cp != 0xFEFF);
}

void appendEscape(std::string& out, std::uint32_t cp, YamlPolicy policy) {
  struct Letter {
    std::uint32_t code;
    char letter;
    bool kubectlOnly;
  };
  static constexpr Letter kLetters[] = {
      {0x00, '0', false},  {0x07, 'a', false}, {0x08, 'b', false},  {0x09, 't', false},
      {0x0A, 'n', false},  {0x0B, 'v', false}, {0x0C, 'f', false},  {0x0D, 'r', false},
      {0x1B, 'e', false},  {0x22, '"', false}, {0x5C, '\\', false}, {0x2028, 'L', true},
      {0x2029, 'P', true},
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

constexpr int kBestWidth = 80;

struct Rune {
  uint32_t cp;
  std::string_view bytes;  // the encoded form in the input
};

// Decodes UTF-8 by its shape only, as the emitter kubectl uses reads its input; a byte that
// does not start such a sequence becomes a rune of its own value (escaped when that value is
// not printable).
std::vector<Rune> decode(std::string_view s, bool* valid) {
  std::vector<Rune> runes;
  runes.reserve(s.size());
  *valid = true;
  for (size_t i = 0; i < s.size();) {
    const Utf8Char c = DecodeUtf8(s, i, Utf8Check::Shape);
    *valid = *valid && c.valid;
    runes.push_back({c.codePoint, s.substr(i, c.size)});
    i += c.size;
  }
  return runes;
}

bool isBreak(uint32_t c) {
  return c == '\r' || c == '\n' || c == 0x85 || c == 0x2028 || c == 0x2029;
}
bool isBlankz(uint32_t c) { return c == ' ' || c == '\t' || c == 0 || isBreak(c); }
bool in(uint32_t c, std::string_view set) {
  return c < 0x80 && set.find(static_cast<char>(c)) != set.npos;
}

struct Allowed {
  bool blockPlain = true;
  bool singleQuoted = true;
  bool block = true;
};

// Which styles can carry `runes` unchanged, by the rules of the YAML emitter kubectl uses.
Allowed analyze(std::string_view s, const std::vector<Rune>& runes) {
  if (runes.empty()) return {false, true, false};
  bool blockInd = s.starts_with("---") || s.starts_with("...");
  bool lineBreaks = false, special = false;
  bool leadingSpace = false, leadingBreak = false, trailingSpace = false, trailingBreak = false;
  bool breakSpace = false, spaceBreak = false, prevSpace = false, prevBreak = false;
  size_t n = runes.size();
  bool preceded = true;
  bool followed = n < 2 || isBlankz(runes[1].cp);
  for (size_t i = 0; i < n; ++i) {
    uint32_t c = runes[i].cp;
    if (i == 0) {
      if (in(c, "#,[]{}&*!|>'\"%@`")) blockInd = true;
      if ((c == '?' || c == ':' || c == '-') && followed) blockInd = true;
    } else {
      if (c == ':' && followed) blockInd = true;
      if (c == '#' && preceded) blockInd = true;
    }
    if (!printable(c, YamlPolicy::Kubectl)) special = true;
    if (isBreak(c)) lineBreaks = true;
    if (c == ' ') {
      if (i == 0) leadingSpace = true;
      if (i == n - 1) trailingSpace = true;
      if (prevBreak) breakSpace = true;
      prevSpace = true;
      prevBreak = false;
    } else if (isBreak(c)) {
      if (i == 0) leadingBreak = true;
      if (i == n - 1) trailingBreak = true;
      if (prevSpace) spaceBreak = true;
      prevBreak = true;
      prevSpace = false;
    } else {
      prevSpace = prevBreak = false;
    }
    preceded = isBlankz(c);
    followed = i + 2 >= n || isBlankz(runes[i + 2].cp);
  }
  Allowed a;
  if (leadingSpace || leadingBreak || trailingSpace || trailingBreak) a.blockPlain = false;
  if (trailingSpace) a.block = false;
  if (breakSpace) a.blockPlain = a.singleQuoted = false;
  if (spaceBreak || special) a.blockPlain = a.singleQuoted = a.block = false;
  if (lineBreaks || blockInd) a.blockPlain = false;
  return a;
}

enum class Style { Plain, Single, Double, Literal };

Style chooseStyle(std::string_view s, const std::vector<Rune>& runes, bool valid, bool isKey) {
  if (!valid) return Style::Double;
  // U+0085, U+2028 and U+2029 are line breaks to kubectl's reader (which would fold them inside
  // quotes or a block) and refused by ours when they stand raw: text holding one is escaped.
  for (const Rune& r : runes) {
    if (r.cp == 0x85 || r.cp == 0x2028 || r.cp == 0x2029) return Style::Double;
  }
  bool canPlain = PlainScalarIsString(s, YamlSchema::Yaml11) && !IsSexagesimalNumber(s);
  Style style = s.find('\n') != s.npos ? Style::Literal : canPlain ? Style::Plain : Style::Double;
  Allowed a = analyze(s, runes);
  if (style == Style::Plain && (!a.blockPlain || (s.empty() && isKey))) style = Style::Single;
  if (style == Style::Single && !a.singleQuoted) style = Style::Double;
  if (style == Style::Literal && (!a.block || isKey)) style = Style::Double;
  return style;
}

void newlineIndent(std::string& out, int indent, int& column) {
  out += '\n';
  out.append(static_cast<size_t>(indent), ' ');
  column = indent;
}

// Runes on the last line of `out`.
int currentColumn(const std::string& out) {
  size_t start = out.rfind('\n');
  start = start == std::string::npos ? 0 : start + 1;
  int column = 0;
  for (size_t i = start; i < out.size(); ++i) {
    if ((static_cast<unsigned char>(out[i]) & 0xC0) != 0x80) ++column;
  }
  return column;
}

// `s` plain (`quote` 0), single- or double-quoted. With `fold`, a space past column 80 becomes
// a line break onto a line indented by `indent`, as kubectl folds.
void appendFlow(std::string& out, std::string_view s, char quote, YamlPolicy policy, int indent,
                bool fold) {
  const bool kubectl = policy == YamlPolicy::Kubectl;
  int column = fold ? currentColumn(out) : 0;
  if (quote) out += quote, ++column;
  bool spaces = false;
  for (size_t i = 0; i < s.size();) {
    const Utf8Char c = DecodeUtf8(s, i, kubectl ? Utf8Check::Shape : Utf8Check::Strict);
    const bool last = i + c.size == s.size(), nextSpace = !last && s[i + c.size] == ' ';
    if (c.codePoint == ' ') {
      // Never at either end of quoted text; before another space only in double quotes, where
      // the continuation line starts with an escaped break.
      if (fold && !spaces && column > kBestWidth && (!quote || (i > 0 && !last)) &&
          (quote == '"' || !nextSpace)) {
        newlineIndent(out, indent, column);
        if (nextSpace) out += '\\', ++column;
      } else {
        out += ' ', ++column;
      }
    } else if (quote == '"' && !c.valid && !kubectl) {
      out += "\xEF\xBF\xBD";  // U+FFFD
    } else if (quote == '"' && (!printable(c.codePoint, policy) || isBreak(c.codePoint) ||
                                c.codePoint == '"' || c.codePoint == '\\')) {
      const size_t before = out.size();
      appendEscape(out, c.codePoint, policy);
      column += static_cast<int>(out.size() - before);
    } else {
      if (quote == '\'' && c.codePoint == '\'') out += '\'';
      out.append(s.substr(i, c.size));
      ++column;
    }
    spaces = c.codePoint == ' ';
    i += c.size;
  }
  if (quote) out += quote;
}

// Text that is plain in any case: word characters and a few URL/path marks, no spaces, not
// starting with an indicator, not ending in ':', and not read as another type.
bool simplePlain(std::string_view s) {
  if (s.empty() || s.size() > 200 || s.back() == ':') return false;
  auto word = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '/';
  };
  if (!word(s[0])) return false;
  bool colon = false;
  for (char c : s) {
    if (word(c) || c == '-' || c == '.' || c == '@' || c == '+' || c == '=') continue;
    if (c != ':') return false;
    colon = true;
  }
  // Text that starts with a letter and is longer than the longest word the YAML 1.1 rules give
  // another type ("false") is text to them: the usual generated name needs no further check.
  const bool letter = (s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z');
  if (letter && s.size() > 5) return true;
  return PlainScalarIsString(s, YamlSchema::Yaml11) && !(colon && IsSexagesimalNumber(s));
}

// kubectl's choice of plain, single-quoted, double-quoted or "|" literal style, folded past
// column 80 onto lines indented by `indent`.
void appendKubectl(std::string& out, std::string_view s, int indent, bool isKey) {
  if (simplePlain(s)) {
    out += s;
    return;
  }
  bool valid = true;
  std::vector<Rune> runes = decode(s, &valid);
  Style style = chooseStyle(s, runes, valid, isKey);
  if (style == Style::Plain && runes.size() > 0 && !isKey && s.find(' ') == s.npos) {
    // Fast path: nothing to fold.
    out += s;
    return;
  }
  const size_t n = runes.size();
  switch (style) {
    case Style::Plain: return appendFlow(out, s, 0, YamlPolicy::Kubectl, indent, !isKey);
    case Style::Single: return appendFlow(out, s, '\'', YamlPolicy::Kubectl, indent, !isKey);
    case Style::Double: return appendFlow(out, s, '"', YamlPolicy::Kubectl, indent, !isKey);
    case Style::Literal: {
      out += '|';
      if (runes[0].cp == ' ' || isBreak(runes[0].cp)) out += '2';
      bool endsWithBreak = isBreak(runes[n - 1].cp);
      if (!endsWithBreak) {
        out += '-';
      } else if (n == 1 || isBreak(runes[n - 2].cp)) {
        out += '+';
      }
      out += '\n';
      bool atLineStart = true;
      for (size_t i = 0; i < n; ++i) {
        if (isBreak(runes[i].cp)) {
          out += '\n';
          atLineStart = true;
        } else {
          if (atLineStart) out.append(static_cast<size_t>(indent), ' ');
          out += runes[i].bytes;
          atLineStart = false;
        }
      }
      return;
    }
  }
}

// Whether the family's writer quotes `text` to read back as this same string.
bool familyNeedsQuotes(std::string_view text) {
  // Words and numbers that any reader may take for another type.
  if (!PlainScalarIsString(text, YamlSchema::AnyVersion)) return true;
  // Indicator characters that start another kind of node.
  if (std::string_view("-?:,[]{}#&*!|>'\"%@`").find(text.front()) != std::string_view::npos) {
    return true;
  }
  if (text.back() == ':' || text.back() == ' ' || text.find(": ") != std::string_view::npos ||
      text.find(" #") != std::string_view::npos) {
    return true;
  }
  for (std::size_t i = 0; i < text.size();) {
    Utf8Char c = DecodeUtf8(text, i);
    if (!c.valid || !printable(c.codePoint, YamlPolicy::Family)) return true;
    // Leading or trailing white space of any kind would be trimmed or misread.
    if ((i == 0 || i + c.size == text.size()) && IsUnicodeSpace(c.codePoint)) return true;
    i += c.size;
  }
  return false;
}

}  // namespace

void AppendYamlString(std::string& out, std::string_view text, YamlPolicy policy, int indent,
                      bool isKey) {
  if (policy == YamlPolicy::Kubectl) {
    appendKubectl(out, text, indent, isKey);
  } else if (familyNeedsQuotes(text)) {
    appendFlow(out, text, '"', policy, 0, false);
  } else {
    out.append(text);
  }
}

}  // namespace base
