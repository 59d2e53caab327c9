#include "base/yaml.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace base {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A crude bound for text that is not UTF-8 (yaml-cpp reads UTF-16 and UTF-32 too): every
// bracket opens a level that never closes.
bool bracketsExceed(std::string_view text, int limit) {
  int open = 0;
  for (char c : text) {
    if ((c == '[' || c == '{') && ++open > limit) return true;
  }
  return false;
}

// The nesting scan: one pass over the lines, tokenising only as far as needed to tell flow
// brackets from text. Where it cannot tell how yaml-cpp reads a line it picks the reading
// that counts more, so that a document it passes never nests deeper in yaml-cpp.
class NestingScan {
 public:
  NestingScan(std::string_view text, int limit) : t_(text), limit_(limit) {}

  bool Exceeds() {
    size_t pos = 0;
    while (pos < t_.size()) {
      size_t end = t_.find_first_of("\r\n", pos);
      if (end == std::string_view::npos) end = t_.size();
      line_ = t_.substr(pos, end - pos);
      pos = end + 1;
      if (end + 1 < t_.size() && t_[end] == '\r' && t_[end + 1] == '\n') ++pos;
      if (scanLine()) return true;
    }
    return false;
  }

 private:
  // Scans line_; true when the nesting went past the limit.
  bool scanLine() {
    size_t indent = 0;
    while (indent < line_.size() && line_[indent] == ' ') ++indent;
    const bool blank = indent == line_.size();
    // Lines of a block scalar ("|", ">"): the first line with content fixes the indentation.
    if (scalarPending_) {
      if (blank) return false;
      scalarPending_ = false;
      if (static_cast<int>(indent) > scalarParent_) {
        scalarIndent_ = indent;
        return false;
      }
    } else if (scalarIndent_ != kNone) {
      if (blank || indent >= scalarIndent_) return false;
      scalarIndent_ = kNone;
    }
    if (quote_ != 0 || flow_ > 0) return scanFlowOrQuote(0);
    if (blank) return false;
    if (line_[indent] == '#') {
      plainLo_ = plainHi_ = kNoPlain;
      return false;
    }
    if (line_.starts_with("%")) return false;
    size_t i = indent;
    markerLine_ = false;
    // yaml-cpp continues a plain scalar on lines indented deeper than the collection that
    // holds it; the scan knows that collection's indentation within [plainLo_, plainHi_].
    const int lo = plainLo_, hi = plainHi_;
    plainLo_ = plainHi_ = kNoPlain;
    const bool marker = (line_.starts_with("---") || line_.starts_with("...")) && (line_.size() == 3 || isBlank(line_[3]));
    if (marker) {
      indents_.clear();
      if (line_[0] == '.') return false;
      markerLine_ = true;
      i = 3;
    } else if (lo != kNoPlain && static_cast<int>(indent) > hi) {
      // Surely more of that scalar: text, up to ": " or " #".
      continuation_ = true;
      compact_ = 0;
      carriedLo_ = lo;
      carriedHi_ = hi;
      lineIndent_ = i;
      lastToken_ = static_cast<int>(i);
      owner_ = -1;
      return scanPlain(i, lo, hi);
    } else {
      while (!indents_.empty() && indents_.back() >= indent) indents_.pop_back();
      indents_.push_back(indent);
    }
    compact_ = 0;
    continuation_ = !marker && lo != kNoPlain && static_cast<int>(indent) > lo;
    carriedLo_ = lo;
    carriedHi_ = hi;
    lineIndent_ = i;
    lastToken_ = static_cast<int>(i);
    owner_ = -1;
    if (depth() > limit_) return true;
    return scanBlock(i);
  }

  // A node that starts its line sits in a collection no further left than the nearest open
  // line left of it (-1: the document itself).
  int openLeft() const {
    return indents_.size() >= 2 ? static_cast<int>(indents_[indents_.size() - 2]) : -1;
  }

  int depth() const { return static_cast<int>(indents_.size()) + compact_ + flow_; }

  // Block context from line_[i], at the start of a token.
  bool scanBlock(size_t i) {
    for (;;) {
      while (i < line_.size() && isBlank(line_[i])) ++i;
      if (i >= line_.size() || line_[i] == '#') return false;
      const char c = line_[i];
      const bool indicator = i + 1 == line_.size() || isBlank(line_[i + 1]);
      if ((c == '-' || c == '?' || c == ':') && indicator) {
        owner_ = static_cast<int>(i);
        if (c != ':') {
          ++compact_;
          lastToken_ = static_cast<int>(i);
          if (depth() > limit_) return true;
        }
        ++i;
        continue;
      }
      if (c == '[' || c == '{') return scanFlowOrQuote(i);
      // On a line that may continue a plain scalar, quotes and block scalar indicators may be
      // text: read them as text, which counts more.
      if ((c == '"' || c == '\'') && !continuation_) {
        lastToken_ = owner_ = static_cast<int>(i);
        flowPlain_ = false;
        return scanFlowOrQuote(i);
      }
      if ((c == '|' || c == '>') && !continuation_) {
        // Its lines are indented deeper than its collection: the key or entry before it, or
        // (when it starts the line) something left of it.
        scalarPending_ = true;
        if (markerLine_ && lastToken_ == static_cast<int>(lineIndent_)) {
          scalarParent_ = -1;
        } else {
          scalarParent_ = i == lineIndent_ ? openLeft() : lastToken_;
        }
        return false;
      }
      lastToken_ = static_cast<int>(i);
      if (c == '&' || c == '!' || c == '*') {
        while (i < line_.size() && !isBlank(line_[i]) && std::string_view("[]{},").find(line_[i]) == std::string_view::npos) ++i;
        continue;
      }
      // A plain scalar. The collection holding it: the key or entry before it on the line, or
      // anywhere left of a scalar that starts the line; on a line that may continue the
      // previous scalar, either.
      const bool first = markerLine_ || i == lineIndent_;
      // No line left of it is open: the scalar is the document itself.
      const bool top = markerLine_ || indents_.size() <= 1;
      int lo = first ? (top ? -1 : openLeft()) : owner_;
      int hi = first ? (top ? -1 : static_cast<int>(i) - 1) : owner_;
      if (continuation_ && carriedLo_ != kNoPlain) {
        lo = std::min(lo, carriedLo_);
        hi = std::max(hi, carriedHi_);
      }
      return scanPlain(i, lo, hi);
    }
  }

  // A plain scalar from line_[i] up to ": " (a key: more tokens follow), " #" or the line's end
  // (then it may go on: [lo, hi] bounds its collection's indentation).
  bool scanPlain(size_t i, int lo, int hi) {
    const size_t start = i;
    for (;; ++i) {
      if (i >= line_.size()) {
        plainLo_ = lo;
        plainHi_ = hi;
        return false;
      }
      if (line_[i] == ':' && (i + 1 == line_.size() || isBlank(line_[i + 1]))) break;
      if (isBlank(line_[i]) && i + 1 < line_.size() && line_[i + 1] == '#') return false;
    }
    owner_ = static_cast<int>(start);
    return scanBlock(i + 1);
  }

  // Inside a quoted scalar or a flow collection from line_[i]; returns to block context where
  // both close on this line.
  bool scanFlowOrQuote(size_t i) {
    for (; i < line_.size(); ++i) {
      const char c = line_[i];
      if (quote_ != 0) {
        if (quote_ == '"' && c == '\\') {
          ++i;
        } else if (c == quote_) {
          if (quote_ == '\'' && i + 1 < line_.size() && line_[i + 1] == '\'') {
            ++i;
          } else {
            quote_ = 0;
            flowPlain_ = false;
            if (flow_ == 0) return scanBlock(i + 1);
          }
        }
        continue;
      }
      if (isBlank(c)) {
        if (i + 1 < line_.size() && line_[i + 1] == '#') return flowPlain_ = false, false;
        continue;
      }
      if (c == '#' && i == 0) return flowPlain_ = false, false;
      const char next = i + 1 < line_.size() ? line_[i + 1] : ' ';
      if (c == '[' || c == '{') {
        ++flow_;
        flowPlain_ = false;
        if (depth() > limit_) return true;
      } else if (c == ']' || c == '}') {
        flowPlain_ = false;
        if (--flow_ <= 0) {
          flow_ = 0;
          return scanBlock(i + 1);
        }
      } else if (c == ',') {
        flowPlain_ = false;
      } else if (c == ':' && (isBlank(next) || std::string_view(",[]{}").find(next) != std::string_view::npos)) {
        flowPlain_ = false;
      } else if ((c == '"' || c == '\'') && !flowPlain_) {
        quote_ = c;
      } else if (!flowPlain_ && !((c == '?' || c == '-') && isBlank(next))) {
        flowPlain_ = true;
      }
    }
    return false;
  }

  static constexpr size_t kNone = static_cast<size_t>(-1);
  std::string_view t_;
  int limit_;
  std::string_view line_;
  std::vector<size_t> indents_;  // indentation of the open block levels
  int compact_ = 0;              // "- " and "? " levels opened on the current line
  int flow_ = 0;                 // open flow collections
  char quote_ = 0;               // the quote of an open quoted scalar
  bool flowPlain_ = false;       // inside a plain scalar in a flow collection
  static constexpr int kNoPlain = -2;
  int plainLo_ = kNoPlain;       // the last block line ended inside a plain scalar of a
  int plainHi_ = kNoPlain;       // collection indented within [plainLo_, plainHi_]
  int carriedLo_ = kNoPlain;     // the same for the line before the current one
  int carriedHi_ = kNoPlain;
  bool continuation_ = false;    // the current line may continue that scalar
  int owner_ = -1;               // column of the last key or entry indicator on the line
  size_t lineIndent_ = 0;        // where the current line's first token starts
  bool markerLine_ = false;      // the current line starts with "---"
  int lastToken_ = 0;            // column of the last token started on the line
  bool scalarPending_ = false;   // a block scalar header was read; its lines follow
  int scalarParent_ = 0;         // its lines are indented deeper than this column
  size_t scalarIndent_ = kNone;  // indentation of its lines
};

}  // namespace

bool YamlNestingExceeds(std::string_view text, int limit) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  if (text.starts_with("\xFE") || text.starts_with("\xFF") || text.find('\0') != std::string_view::npos) {
    return bracketsExceed(text, limit);
  }
  return NestingScan(text, limit).Exceeds();
}

Result<YAML::Node> ParseYaml(std::string_view text) {
  if (YamlNestingExceeds(text, kMaxYamlDepth)) {
    return Fail("document nested deeper than " + std::to_string(kMaxYamlDepth) + " levels");
  }
  try {
    return YAML::Load(std::string(text));
  } catch (const YAML::Exception& e) {
    return Fail(e.what());
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}

}  // namespace base
