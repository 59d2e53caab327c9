// The fast path of YamlDoc::Parse: block mappings and sequences, plain scalars (also folded
// over several lines), one-line quoted scalars, "|" literals and one-line flow collections of
// scalars ("[a, b]", "{k: v}"). Anything else, and anything malformed, returns false so that
// yaml-cpp parses (and reports) it.
#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

#include "base/utf8.hpp"
#include "base/yaml_doc.hpp"

namespace base {

class FastYamlParser {
 public:
  FastYamlParser(std::string_view text, YamlDoc& doc) : t_(text), n_(text.size()), doc_(doc) {}

  bool Run() {
    if (!plainText(t_)) return false;
    if (!checkMarkers()) return false;
    skipToContent(start_);
    if (p_ >= n_) {
      doc_.root_ = doc_.add({YamlRef::Kind::Null, true, false, 0, 0});
      return true;
    }
    const Node root = parseBlock(0);
    if (!root || p_ < n_) return false;
    doc_.root_ = *root;
    return true;
  }

 private:
  using Kind = YamlRef::Kind;
  // A node added to the document, or nullopt where the text is left to yaml-cpp.
  using Node = std::optional<uint32_t>;

  // Whether the text holds only what this reader handles byte for byte as yaml-cpp does: no
  // byte-order mark (yaml-cpp also detects UTF-16 and UTF-32 from BOMs and NUL patterns in
  // the first bytes) and no control character but the line feed (yaml-cpp reads 0x04 as the
  // end of the input, and tabs and carriage returns take rules this reader does not follow).
  static bool plainText(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF") || text.starts_with("\xFE") || text.starts_with("\xFF"))
      return false;
    for (char c : text) {
      if (static_cast<unsigned char>(c) < 0x20 && c != '\n') return false;
      if (c == '\x7F') return false;
    }
    return true;
  }

  bool eol(size_t i) const { return i >= n_ || t_[i] == '\n'; }
  int col() const { return static_cast<int>(p_ - ls_); }
  bool isSeqItem() const { return p_ < n_ && t_[p_] == '-' && (eol(p_ + 1) || t_[p_ + 1] == ' '); }
  void skipSpaces() {
    while (p_ < n_ && t_[p_] == ' ') ++p_;
  }
  // At a line end or a comment (after white space).
  bool restIsEmpty() const { return eol(p_) || (t_[p_] == '#' && p_ > 0 && t_[p_ - 1] == ' '); }

  // Only a single leading "---" line is allowed; other markers and directives go to yaml-cpp.
  bool checkMarkers() {
    bool content = false;
    for (size_t ls = 0; ls < n_;) {
      size_t le = t_.find('\n', ls);
      if (le == std::string_view::npos) le = n_;
      std::string_view line = t_.substr(ls, le - ls);
      bool marker = (line.starts_with("---") || line.starts_with("...")) &&
                    (line.size() == 3 || line[3] == ' ');
      if (line.starts_with("%")) return false;
      if (marker) {
        if (content || line != "---") return false;
        start_ = le + 1;
      }
      size_t first = line.find_first_not_of(' ');
      if (first != std::string_view::npos && line[first] != '#') content = true;
      ls = le + 1;
    }
    return true;
  }

  // Moves to the first character of the next line with content at or after `i`; records
  // whether blank or comment lines were skipped on the way.
  void skipToContent(size_t i) {
    skipped_ = false;
    while (i < n_) {
      size_t j = i;
      while (j < n_ && t_[j] == ' ') ++j;
      if (j < n_ && t_[j] != '\n' && t_[j] != '#') {
        ls_ = i;
        p_ = j;
        return;
      }
      skipped_ = true;
      while (j < n_ && t_[j] != '\n') ++j;
      i = j + 1;
    }
    p_ = ls_ = n_;
  }
  void nextLine() {
    size_t i = p_;
    while (i < n_ && t_[i] != '\n') ++i;
    skipToContent(i + 1);
  }

  static bool isNullText(std::string_view text) {
    return text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL";
  }
  uint32_t scalar(std::string_view text, bool plain) {
    if (plain && isNullText(text)) return doc_.add({Kind::Null, true, false, 0, 0});
    return doc_.addSource(text, plain);
  }
  uint32_t owned(std::string text, bool plain) {
    if (plain && isNullText(text)) return scalar("", true);
    return doc_.addOwned(text, plain);
  }
  uint32_t collection(Kind kind, const std::vector<uint32_t>& kids) {
    auto first = static_cast<uint32_t>(doc_.kids_.size());
    doc_.kids_.insert(doc_.kids_.end(), kids.begin(), kids.end());
    auto count = static_cast<uint32_t>(kind == Kind::Map ? kids.size() / 2 : kids.size());
    return doc_.add({kind, false, false, first, count});
  }

  // yaml-cpp refuses an implicit key whose ':' is more than 1,024 characters after the key's
  // start; such keys (and a margin below) are left to it.
  static constexpr size_t kMaxKey = 1000;

  // Where the ':' of a mapping key starting at p_ is, or npos when the line holds no key.
  size_t keyColon() const {
    size_t colon = findKeyColon();
    return colon != std::string_view::npos && colon - p_ > kMaxKey ? std::string_view::npos : colon;
  }
  size_t findKeyColon() const {
    size_t i = p_;
    char c = t_[i];
    if (c == '"' || c == '\'') {
      for (++i; !eol(i); ++i) {
        if (c == '\'' && t_[i] == '\'' && i + 1 < n_ && t_[i + 1] == '\'') {
          ++i;
        } else if (c == '"' && t_[i] == '\\') {
          ++i;
        } else if (t_[i] == c) {
          ++i;
          while (i < n_ && t_[i] == ' ') ++i;
          return i < n_ && t_[i] == ':' && (eol(i + 1) || t_[i + 1] == ' ')
                     ? i
                     : std::string_view::npos;
        }
      }
      return std::string_view::npos;
    }
    if (std::string_view("[]{}#&*!|>%@`,?").find(c) != std::string_view::npos)
      return std::string_view::npos;
    if (c == '-' && (eol(i + 1) || t_[i + 1] == ' ')) return std::string_view::npos;  // a list item
    for (; !eol(i); ++i) {
      if (t_[i] == ':' && (eol(i + 1) || t_[i + 1] == ' ')) return i;
      if (t_[i] == ' ' && i + 1 < n_ && t_[i + 1] == '#') return std::string_view::npos;
    }
    return std::string_view::npos;
  }

  Node parseBlock(int minIndent) {
    if (isSeqItem()) return parseSeq(col());
    if (keyColon() != std::string_view::npos) return parseMap(col());
    return parseInline(minIndent - 1);
  }

  Node parseMap(int indent) {
    if (++depth_ > kMaxYamlDepth) return std::nullopt;
    std::vector<uint32_t> kids;
    for (;;) {
      size_t colon = keyColon();
      if (colon == std::string_view::npos) return std::nullopt;
      Node key;
      if (t_[p_] == '"' || t_[p_] == '\'') {
        key = parseQuoted();
      } else {
        std::string_view text = t_.substr(p_, colon - p_);
        while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
        // A null key is left to yaml-cpp, which keeps it as a node of its own.
        if (!isNullText(text)) key = scalar(text, true);
      }
      if (!key) return std::nullopt;
      p_ = colon + 1;
      skipSpaces();
      Node value;
      if (!restIsEmpty()) {
        value = parseInline(indent);
      } else {
        nextLine();
        if (p_ < n_ && col() > indent) {
          value = parseBlock(indent + 1);
        } else if (p_ < n_ && col() == indent && isSeqItem()) {
          value = parseSeq(indent);  // a list flush with its key
        } else {
          value = scalar("", true);
        }
      }
      if (!value) return std::nullopt;
      kids.push_back(*key);
      kids.push_back(*value);
      if (p_ >= n_ || col() < indent) break;
      if (col() > indent) return std::nullopt;
    }
    --depth_;
    return collection(Kind::Map, kids);
  }

  Node parseSeq(int indent) {
    if (++depth_ > kMaxYamlDepth) return std::nullopt;
    std::vector<uint32_t> kids;
    for (;;) {
      ++p_;  // the dash
      skipSpaces();
      Node item;
      if (!restIsEmpty()) {
        item = parseBlock(indent + 1);
      } else {
        nextLine();
        item = p_ < n_ && col() > indent ? parseBlock(indent + 1) : scalar("", true);
      }
      if (!item) return std::nullopt;
      kids.push_back(*item);
      if (p_ >= n_ || col() < indent || !isSeqItem()) break;
      if (col() > indent) return std::nullopt;
    }
    --depth_;
    return collection(Kind::Seq, kids);
  }

  // A scalar (or "{}"/"[]") starting at p_ on the current line; continuation lines must be
  // indented deeper than `parentIndent`. Leaves p_ on the next line with content.
  Node parseInline(int parentIndent) {
    char c = t_[p_];
    if (c == '"' || c == '\'' || c == '{' || c == '[') {
      const Node node = c == '{' || c == '[' ? parseFlow() : parseQuoted();
      skipSpaces();
      if (!node || !restIsEmpty()) return std::nullopt;
      nextLine();
      return node;
    }
    if (c == '|') return parseLiteral(parentIndent);
    if (std::string_view("]}>&*!%@`,#").find(c) != std::string_view::npos) return std::nullopt;
    if ((c == '-' || c == '?' || c == ':') && (eol(p_ + 1) || t_[p_ + 1] == ' '))
      return std::nullopt;
    const std::optional<std::string_view> first = plainLine();
    if (!first) return std::nullopt;
    bool comment = !eol(p_);
    nextLine();
    if (p_ >= n_ || col() <= parentIndent) return scalar(*first, true);
    // Folded plain text: continuation lines joined by single spaces. A comment ends the text,
    // so a line after one is something else, for yaml-cpp to judge.
    std::string text(*first);
    while (p_ < n_ && col() > parentIndent) {
      if (comment || skipped_ || isSeqItem() || t_[p_] == '#') return std::nullopt;
      const std::optional<std::string_view> more = plainLine();
      if (!more) return std::nullopt;
      comment = !eol(p_);
      text.append(" ").append(*more);
      nextLine();
    }
    return owned(std::move(text), true);
  }

  // A flow collection closed on the same line: "[a, b]", "{k: v, l: [x, 'y']}". Entries are
  // plain or one-line quoted scalars and nested collections; empty entries, trailing commas,
  // pairs inside sequences, keys without ": " and comments go to yaml-cpp. p_ ends just after
  // the closing bracket.
  Node parseFlow() {
    if (++depth_ > kMaxYamlDepth) return std::nullopt;
    const Kind kind = t_[p_] == '[' ? Kind::Seq : Kind::Map;
    const char close = kind == Kind::Seq ? ']' : '}';
    ++p_;
    skipSpaces();
    std::vector<uint32_t> kids;
    if (p_ < n_ && t_[p_] == close) {
      ++p_;
    } else {
      for (;;) {
        const size_t start = p_;
        Node node = flowNode(kind == Kind::Map);
        if (!node) return std::nullopt;
        kids.push_back(*node);
        skipSpaces();
        if (kind == Kind::Map && p_ - start > kMaxKey) return std::nullopt;
        if (kind == Kind::Map) {
          if (eol(p_) || t_[p_] != ':' || eol(p_ + 1) || t_[p_ + 1] != ' ') return std::nullopt;
          p_ += 2;
          skipSpaces();
          if (!(node = flowNode(false))) return std::nullopt;
          kids.push_back(*node);
          skipSpaces();
        }
        if (eol(p_)) return std::nullopt;
        if (t_[p_] == close) {
          ++p_;
          break;
        }
        if (t_[p_] != ',') return std::nullopt;
        ++p_;
        skipSpaces();
        if (eol(p_) || t_[p_] == close) return std::nullopt;
      }
    }
    --depth_;
    return collection(kind, kids);
  }

  // One entry of a flow collection at p_: a nested collection, a quoted scalar or a plain
  // scalar. A plain `key` ends before ": "; elsewhere such a colon is refused.
  Node flowNode(bool key) {
    if (eol(p_)) return std::nullopt;
    const char c = t_[p_];
    if (c == '[' || c == '{') return key ? std::nullopt : parseFlow();
    if (c == '"' || c == '\'') return parseQuoted();
    if (std::string_view("?:,]}#&*!|>%@`").find(c) != std::string_view::npos) return std::nullopt;
    if (c == '-' &&
        (eol(p_ + 1) || std::string_view(" ,[]{}").find(t_[p_ + 1]) != std::string_view::npos)) {
      return std::nullopt;
    }
    size_t i = p_;
    for (; !eol(i); ++i) {
      const char d = t_[i];
      if (d == ',' || d == ']' || d == '}') break;
      if (std::string_view("[{?#\"'").find(d) != std::string_view::npos) return std::nullopt;
      if (d == ':' &&
          (eol(i + 1) || std::string_view(" ,]}").find(t_[i + 1]) != std::string_view::npos)) {
        if (!key) return std::nullopt;
        break;
      }
    }
    if (eol(i)) return std::nullopt;
    if (key && i - p_ > kMaxKey) return std::nullopt;
    std::string_view text = t_.substr(p_, i - p_);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (key && isNullText(text)) return std::nullopt;
    p_ = i;
    return scalar(text, true);
  }

  // The plain text from p_ to the end of the line or a comment, where p_ then stands (at the
  // space before the '#' of a comment); nullopt where YAML would read a mapping (": ") instead.
  std::optional<std::string_view> plainLine() {
    size_t i = p_;
    for (; !eol(i); ++i) {
      if (t_[i] == ':' && (eol(i + 1) || t_[i + 1] == ' ')) return std::nullopt;
      if (t_[i] == ' ' && i + 1 < n_ && t_[i + 1] == '#') break;
    }
    std::string_view text = t_.substr(p_, i - p_);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    p_ = i;
    return text;
  }

  // A quoted scalar closed on the same line; p_ ends just after the closing quote.
  Node parseQuoted() {
    char q = t_[p_];
    size_t i = p_ + 1;
    std::string text;
    bool escaped = false;
    for (;; ++i) {
      if (eol(i)) return std::nullopt;
      char c = t_[i];
      if (c == q) {
        if (q == '\'' && i + 1 < n_ && t_[i + 1] == '\'') {
          if (!escaped) text.assign(t_.substr(p_ + 1, i - p_ - 1)), escaped = true;
          text += '\'';
          ++i;
          continue;
        }
        break;
      }
      if (q == '"' && c == '\\') {
        if (!escaped) text.assign(t_.substr(p_ + 1, i - p_ - 1)), escaped = true;
        if (!escape(i, text)) return std::nullopt;
        continue;
      }
      if (escaped) text += c;
    }
    const std::string_view raw = t_.substr(p_ + 1, i - p_ - 1);
    p_ = i + 1;
    return escaped ? owned(std::move(text), false) : scalar(raw, false);
  }

  // Decodes the escape at t_[i] ('\\') into `text`; i ends on its last character.
  bool escape(size_t& i, std::string& text) {
    if (eol(i + 1)) return false;
    char e = t_[++i];
    static constexpr std::string_view kFrom = "0abtnvfre \"/\\";
    static constexpr std::array<char, 13> kTo = {'\0', '\a',   '\b', '\t', '\n', '\v', '\f',
                                                 '\r', '\x1b', ' ',  '"',  '/',  '\\'};
    if (size_t k = kFrom.find(e); k != std::string_view::npos) {
      text += kTo[k];
      return true;
    }
    uint32_t cp = 0;
    size_t digits = 0;
    switch (e) {
      // yaml-cpp writes "\N" and "\_" as the single bytes 0x85 and 0xA0, not as UTF-8: left
      // to it, so both paths give the same text.
      case 'L': cp = 0x2028; break;
      case 'P': cp = 0x2029; break;
      case 'x': digits = 2; break;
      case 'u': digits = 4; break;
      case 'U': digits = 8; break;
      default: return false;
    }
    // Exactly `digits` hex digits (none for \L and \P, whose code point stays as set).
    const char* hex = t_.data() + i + 1;
    if (n_ - i - 1 < digits || std::from_chars(hex, hex + digits, cp, 16).ptr != hex + digits)
      return false;
    i += digits;
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;  // yaml-cpp's error
    AppendUtf8(text, cp);
    return true;
  }

  // "|", "|-" or "|+" followed by lines indented deeper than `parentIndent`.
  Node parseLiteral(int parentIndent) {
    char chomp = ' ';
    ++p_;
    if (p_ < n_ && (t_[p_] == '-' || t_[p_] == '+')) chomp = t_[p_++];
    skipSpaces();
    if (!restIsEmpty()) return std::nullopt;  // indentation indicators and the like: yaml-cpp
    size_t ls = t_.find('\n', p_);
    ls = ls == std::string_view::npos ? n_ : ls + 1;
    size_t indent = 0;
    std::string text;
    size_t pendingBreaks = 0;
    size_t lastEnd = 0;  // end of the last content line
    for (; ls < n_;) {
      size_t le = t_.find('\n', ls);
      if (le == std::string_view::npos) le = n_;
      std::string_view line = t_.substr(ls, le - ls);
      size_t spaces = line.find_first_not_of(' ');
      if (spaces == std::string_view::npos) {  // blank line
        if (indent == 0 ? line.size() > 0 : line.size() > indent) return std::nullopt;
        ++pendingBreaks;
        ls = le + 1;
        continue;
      }
      if (indent == 0) {
        if (static_cast<int>(spaces) <= parentIndent) break;
        if (spaces == 0) return std::nullopt;  // a literal at the top level with unindented text
        if (pendingBreaks > 0) return std::nullopt;  // leading blank lines: yaml-cpp
        indent = spaces;
      } else if (spaces < indent) {
        break;
      }
      if (!text.empty()) text.append(pendingBreaks + 1, '\n');
      pendingBreaks = 0;
      text.append(line.substr(indent));
      lastEnd = le;
      ls = le + 1;
    }
    if (indent == 0) return std::nullopt;
    // The line breaks after the last content line: none when the input ends on that line.
    const std::string_view tail = t_.substr(lastEnd, std::min(ls, n_) - lastEnd);
    const auto breaks = static_cast<size_t>(std::count(tail.begin(), tail.end(), '\n'));
    if (chomp == ' ' && breaks > 0) text += '\n';
    if (chomp == '+') text.append(breaks, '\n');
    skipToContent(std::min(ls, n_));
    return owned(std::move(text), false);
  }

  std::string_view t_;
  size_t n_;
  YamlDoc& doc_;
  size_t p_ = 0;
  size_t ls_ = 0;
  size_t start_ = 0;
  bool skipped_ = false;
  int depth_ = 0;
};

std::optional<YamlDoc> YamlDoc::ParseFast(std::string_view text) {
  YamlDoc doc;
  doc.source_ = text;
  doc.nodes_.reserve(text.size() / 8);
  doc.kids_.reserve(text.size() / 8);
  FastYamlParser parser(text, doc);
  if (!parser.Run()) return std::nullopt;
  return doc;
}

}  // namespace base
