/*
 * Appends a string to a YAML buffer as one scalar, picking plain, single-quoted, double-quoted or
 * literal form so that special characters and look-alikes of other types still read as a string.
 * Common short words take a shortcut; other text is decoded into runes, scanned for what each
 * style cannot carry, given a style and then written rune by rune. The only state carried between
 * calls is the buffer itself: its last character decides whether a separating space is needed, and
 * its last line gives the column from which folding starts.
 */
#include "kube/kubeconfig/yaml_scalar.hpp"

#include <cstdint>
#include <vector>

#include "base/utf8.hpp"
#include "base/yaml_escape.hpp"
#include "base/yaml_plain_scalar.hpp"
#include "kube/kubeconfig/yaml_emit.hpp"

namespace kube {
namespace {

// A threshold for folding, not a limit: a line breaks at the first suitable space after the column
// has passed 80, so words stay whole and lines can run longer.
constexpr int kBestWidth = 80;

// `bytes` views the string given to decode, so runes must not outlive it.
struct Rune {
  uint32_t cp;
  std::string_view bytes;  // the encoded form in the input
};

// Decodes UTF-8 by its shape only, as the emitter kubectl uses reads its input; a byte that
// does not start such a sequence becomes a rune of its own value (then escaped, since such
// values are not printable here).
std::vector<Rune> decode(std::string_view s) {
  std::vector<Rune> runes;
  // A rune takes at least one byte, so the byte count is an upper bound and the vector does not
  // grow.
  runes.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const base::Utf8Char c = base::DecodeUtf8(s, i, base::Utf8Check::Shape);
    runes.push_back({c.codePoint, s.substr(i, c.size)});
    i += c.size;
  }
  return runes;
}

bool isBreak(uint32_t c) {
  return c == '\r' || c == '\n' || c == 0x85 || c == 0x2028 || c == 0x2029;
}
bool isBlankz(uint32_t c) { return c == ' ' || c == '\t' || c == 0 || isBreak(c); }
bool isPrintable(uint32_t c) { return base::YamlPrintable(c, base::YamlPolicy::Kubectl); }
// The range check keeps the narrowing cast honest: U+0123 would otherwise be cut to 0x23 and match
// '#'.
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
  // Empty text has no runes to inspect, and only quotes can show it.
  if (runes.empty()) return {false, true, false};
  bool blockInd = s.starts_with("---") || s.starts_with("...");
  bool lineBreaks = false, special = false;
  bool leadingSpace = false, leadingBreak = false, trailingSpace = false, trailingBreak = false;
  bool breakSpace = false, spaceBreak = false, prevSpace = false, prevBreak = false;
  size_t n = runes.size();
  bool preceded = true;
  // `preceded` and `followed` say whether the neighbours of the current rune are blank, with the
  // ends of the text counting as blank. They decide ':' and '#': "a: b" and "a #b" cannot be
  // plain, while "a:b" and "a#b" can.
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
    if (!isPrintable(c)) special = true;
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
    // Prepares the next pass, where i + 1 is current and i + 2 is its successor.
    followed = i + 2 >= n || isBlankz(runes[i + 2].cp);
  }
  Allowed a;
  // Flags only ever take styles away, so these tests can overlap. For example "a\n b" loses plain
  // and single quotes but may still be a block, while "a \nb" is left with double quotes alone.
  if (leadingSpace || leadingBreak || trailingSpace || trailingBreak) a.blockPlain = false;
  if (trailingSpace) a.block = false;
  if (breakSpace) a.blockPlain = a.singleQuoted = false;
  if (spaceBreak || special) a.blockPlain = a.singleQuoted = a.block = false;
  if (lineBreaks || blockInd) a.blockPlain = false;
  return a;
}

enum class Style { Plain, Single, Double, Literal };

Style chooseStyle(std::string_view s, const std::vector<Rune>& runes, bool isKey) {
  // U+0085, U+2028 and U+2029 are line breaks to kubectl's reader (which would fold them inside
  // quotes or a block) and refused by ours when they stand raw: text holding one is escaped, as
  // is text that is not UTF-8 (a byte above 0x7F decoded on its own).
  for (const Rune& r : runes) {
    if (r.cp == 0x85 || r.cp == 0x2028 || r.cp == 0x2029) return Style::Double;
    if (r.cp > 0x7F && r.bytes.size() == 1) return Style::Double;
  }
  // YAML 1.1 also has base-60 numbers, so text such as 12:30 needs its own test to end up quoted.
  bool canPlain =
      base::PlainScalarIsString(s, base::YamlSchema::Yaml11) && !base::IsSexagesimalNumber(s);
  Style style = s.find('\n') != s.npos ? Style::Literal : canPlain ? Style::Plain : Style::Double;
  Allowed a = analyze(s, runes);
  // The order matters: plain falls back to single quotes, which the next test may turn into double
  // quotes. So "#a" becomes '#a', whereas "true" starts out as double-quoted because it would read
  // as a bool. A key is never a literal block.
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

}  // namespace

// Counts characters after the last newline, not bytes, by skipping UTF-8 continuation bytes
// (10xxxxxx): "a: é" is five bytes but four columns.
int CurrentColumn(const std::string& out) {
  size_t start = out.rfind('\n');
  start = start == std::string::npos ? 0 : start + 1;
  int column = 0;
  for (size_t i = start; i < out.size(); ++i) {
    if ((static_cast<unsigned char>(out[i]) & 0xC0) != 0x80) ++column;
  }
  return column;
}

// Text that is plain in any case: word characters and a few URL/path marks, no spaces, not
// starting with an indicator, not ending in ':', and not read as another type.
bool simplePlain(std::string_view s) {
  // A refusal here only means the full analysis decides: "-n" fails the first-character test yet
  // still comes out plain. A final ':' would make the text look like a mapping key.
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
  return base::PlainScalarIsString(s, base::YamlSchema::Yaml11) &&
         !(colon && base::IsSexagesimalNumber(s));
}

// `indent` is the number of spaces put before folded lines and the lines of a literal block; the
// first line continues wherever `out` ends.
void AppendScalar(std::string& out, std::string_view s, int indent, bool isKey) {
  if (simplePlain(s)) {
    if (!out.empty() && out.back() != '\n' && out.back() != ' ') out += ' ';
    out += s;
    return;
  }
  std::vector<Rune> runes = decode(s);
  Style style = chooseStyle(s, runes, isKey);
  bool leadingSpace = !out.empty() && out.back() != '\n' && out.back() != ' ';
  if (style == Style::Plain && runes.size() > 0 && !isKey && s.find(' ') == s.npos) {
    // Fast path: nothing to fold.
    if (leadingSpace) out += ' ';
    out += s;
    return;
  }
  if (leadingSpace) out += ' ';
  int column = CurrentColumn(out);
  // A key has to stay on one line, so it is never folded.
  bool allowBreaks = !isKey;
  size_t n = runes.size();
  switch (style) {
    case Style::Plain: {
      bool spaces = false;
      for (size_t i = 0; i < n; ++i) {
        if (runes[i].cp == ' ') {
          bool nextSpace = i + 1 < n && runes[i + 1].cp == ' ';
          // A reader turns a folded line break back into one space, so the break replaces the
          // space. Within a run of spaces that would lose some, hence only a lone space is folded.
          if (allowBreaks && !spaces && column > kBestWidth && !nextSpace) {
            newlineIndent(out, indent, column);
          } else {
            out += ' ';
            ++column;
          }
          spaces = true;
        } else {
          out += runes[i].bytes;
          ++column;
          spaces = false;
        }
      }
      return;
    }
    case Style::Single: {
      out += '\'';
      ++column;
      bool spaces = false;
      for (size_t i = 0; i < n; ++i) {
        if (runes[i].cp == ' ') {
          bool nextSpace = i + 1 < n && runes[i + 1].cp == ' ';
          // Unlike plain text, quoted text may begin or end with a space; those stay next to their
          // quote.
          if (allowBreaks && !spaces && column > kBestWidth && i > 0 && i < n - 1 && !nextSpace) {
            newlineIndent(out, indent, column);
          } else {
            out += ' ';
            ++column;
          }
          spaces = true;
        } else {
          // Single quotes know no backslash escapes, so a quote is doubled: it's becomes 'it''s'.
          if (runes[i].cp == '\'') out += '\'';
          out += runes[i].bytes;
          ++column;
          spaces = false;
        }
      }
      out += '\'';
      return;
    }
    case Style::Double: {
      out += '"';
      ++column;
      bool spaces = false;
      for (size_t i = 0; i < n; ++i) {
        uint32_t c = runes[i].cp;
        if (!isPrintable(c) || isBreak(c) || c == '"' || c == '\\') {
          // Escapes differ in length, so the column advances by what was actually appended.
          size_t before = out.size();
          base::AppendYamlEscape(out, c, base::YamlPolicy::Kubectl);
          column += static_cast<int>(out.size() - before);
          spaces = false;
        } else if (c == ' ') {
          if (allowBreaks && !spaces && column > kBestWidth && i > 0 && i < n - 1) {
            newlineIndent(out, indent, column);
            // Here a run of spaces may be folded at its first space. The break reads as that one,
            // and the backslash joins the next space to form an escaped space, which the reader
            // would otherwise strip as indentation.
            if (i + 1 < n && runes[i + 1].cp == ' ') {
              out += '\\';
              ++column;
            }
          } else {
            out += ' ';
            ++column;
          }
          spaces = true;
        } else {
          out += runes[i].bytes;
          ++column;
          spaces = false;
        }
      }
      out += '"';
      return;
    }
    case Style::Literal: {
      out += '|';
      // A reader takes the block's indentation from its first non-empty line, which a leading
      // space or break would mislead, so it is stated outright. The 2 is relative to the parent
      // node, so `indent` must be two deeper than the parent.
      if (runes[0].cp == ' ' || isBreak(runes[0].cp)) out += '2';
      bool endsWithBreak = isBreak(runes[n - 1].cp);
      // The mark tells the reader which final breaks to keep: "a\nb" gets "|-" (none), "a\n" gets
      // "|" (one), "a\n\n" gets "|+" (all), and a lone "\n" gets "|2+".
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
          // Indentation waits for the first rune of a line, so empty lines carry no trailing
          // spaces.
          if (atLineStart) out.append(static_cast<size_t>(indent), ' ');
          out += runes[i].bytes;
          atLineStart = false;
        }
      }
      return;
    }
  }
}

}  // namespace kube
