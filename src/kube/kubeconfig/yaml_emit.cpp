#include "kube/kubeconfig/yaml_emit.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <unordered_map>

#include "base/yaml_plain_scalar.hpp"
#include "kube/kubeconfig/yaml_scalar.hpp"

namespace kube {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
}

}  // namespace

bool NaturalKeyLess(std::string_view a, std::string_view b) {
  // The keys are compared as sequences of tokens: a run of digits, or one other byte. Tokens
  // rank other non-letters (by byte) before digit runs (by value, then fewer leading zeros
  // first) before letters (by byte; multi-byte UTF-8 counts as letters, and comparing its
  // bytes orders it by code point). This is kubectl's natural order wherever that order is
  // consistent; where it is not (it compares digits from the first difference only, so that
  // "1" < "09" < "0x" < "1"), this order is, so every rewrite sorts the same way.
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[j]);
    const bool da = isDigit(a[i]), db = isDigit(b[j]);
    if (da && db) {
      size_t ie = i, je = j;
      while (ie < a.size() && isDigit(a[ie])) ++ie;
      while (je < b.size() && isDigit(b[je])) ++je;
      std::string_view ra = a.substr(i, ie - i), rb = b.substr(j, je - j);
      std::string_view va = ra.substr(std::min(ra.find_first_not_of('0'), ra.size()));
      std::string_view vb = rb.substr(std::min(rb.find_first_not_of('0'), rb.size()));
      if (va.size() != vb.size()) return va.size() < vb.size();
      if (va != vb) return va < vb;
      if (ra.size() != rb.size()) return ra.size() < rb.size();
      i = ie;
      j = je;
      continue;
    }
    if (ca == cb) {
      ++i;
      ++j;
      continue;
    }
    // Rank: 0 other non-letter, 1 digit run, 2 letter.
    const int rankA = da ? 1 : isLetter(ca) ? 2 : 0, rankB = db ? 1 : isLetter(cb) ? 2 : 0;
    if (rankA != rankB) return rankA < rankB;
    return ca < cb;
  }
  return a.size() - i < b.size() - j;
}

namespace {

// The shortest decimal digits that read back as `value` (as a float when `single`), and the
// power of ten of the first: 1.5e+06 is {"15", 6}.
struct Digits {
  bool negative = false;
  std::string digits;
  int exponent = 0;
};

Digits shortestDigits(double value, bool single) {
  char buf[64];
  const auto r = single
                     ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(value),
                                     std::chars_format::scientific)
                     : std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  const std::string_view text(buf, static_cast<size_t>(r.ptr - buf));
  Digits d;
  size_t i = 0;
  if (text[i] == '-') d.negative = true, ++i;
  for (; i < text.size() && text[i] != 'e'; ++i) {
    if (text[i] != '.') d.digits += text[i];
  }
  std::from_chars(text.data() + i + (text[i + 1] == '+' ? 2 : 1), text.data() + text.size(),
                  d.exponent);
  return d;
}

// Go's fixed notation of `d` with just its digits: 15e6 as "15000000", 15e-3 as "0.015".
std::string fixedText(const Digits& d) {
  std::string out = d.negative ? "-" : "";
  const int n = static_cast<int>(d.digits.size());
  if (d.exponent < 0)
    return out + "0." + std::string(static_cast<size_t>(-d.exponent - 1), '0') + d.digits;
  const int whole = d.exponent + 1;
  out += d.digits.substr(0, static_cast<size_t>(std::min(n, whole)));
  if (n < whole) out.append(static_cast<size_t>(whole - n), '0');
  if (n > whole) out += "." + d.digits.substr(static_cast<size_t>(whole));
  return out;
}

// Go's strconv.FormatFloat(value, 'g', -1, 64 or 32), which kubectl's YAML writer uses.
std::string goShortest(double value, bool single) {
  const Digits d = shortestDigits(value, single);
  if (d.exponent >= -4 && d.exponent < 6) return fixedText(d);
  std::string out = d.negative ? "-" : "";
  out += d.digits[0];
  if (d.digits.size() > 1) out += "." + d.digits.substr(1);
  const int e = d.exponent < 0 ? -d.exponent : d.exponent;
  out += d.exponent < 0 ? "e-" : "e+";
  if (e < 10) out += '0';
  return out + std::to_string(e);
}

// A float value as kubectl rewrites it: JSON writes it (whole numbers below 1e21 without point
// or exponent), and its YAML reader takes such a number back as an integer when it fits 64
// bits; other numbers are written in Go's shortest form.
std::string kubectlFloat(double value) {
  if (value == 0) return "0";
  if (value == std::trunc(value) && std::fabs(value) < 1e21) {
    std::string whole = fixedText(shortestDigits(value, false));
    if (base::ParseGoInt(whole)) return whole;
  }
  return goShortest(value, false);
}

// `text`, a plain scalar that YAML 1.1 reads as the number `kind`, as kubectl writes it back;
// `key` for a mapping key, whose text kubectl makes from a 32-bit float.
std::string kubectlNumber(std::string_view text, base::PlainScalar::Kind kind, bool key) {
  std::string plain;
  for (char c : text) {
    if (c != '_') plain += c;
  }
  if (kind == base::PlainScalar::Kind::Int) {
    const auto integer = base::ParseGoInt(plain);  // fits: the resolver says so
    const bool negative = integer->negative && integer->magnitude != 0;
    return (negative ? "-" : "") + std::to_string(integer->magnitude);
  }
  const double value = std::strtod(plain.c_str(), nullptr);
  return key ? goShortest(value, true) : kubectlFloat(value);
}

// A plain scalar as kubectl writes it back: as a value (`key` false), the text of a bool or
// number (true, 1.5), nullopt for a string; as a key, the text of the JSON key ("true",
// "1.5"), nullopt when that is the text itself.
std::optional<std::string> kubectlPlain(const std::string& text, bool key) {
  using Kind = base::PlainScalar::Kind;
  const Kind kind = base::ResolvePlainScalar(text, base::YamlSchema::Yaml11).kind;
  if (kind == Kind::Bool) {
    static constexpr std::string_view kTrue[] = {"y",    "Y",    "yes", "Yes", "YES", "true",
                                                 "True", "TRUE", "on",  "On",  "ON"};
    return std::string(std::ranges::find(kTrue, text) != std::end(kTrue) ? "true" : "false");
  }
  if (kind == Kind::Int || kind == Kind::Float) {
    // Infinities and NaN, which kubectl fails to load, stay as they are.
    if (text.find_first_of("iInN") != std::string::npos)
      return key ? std::nullopt : std::optional(text);
    return kubectlNumber(text, kind, key);
  }
  // Timestamps are strings to kubectl; "<<" and the like stay as they are.
  if (key || kind == Kind::String || kind == Kind::Timestamp) return std::nullopt;
  return text;
}

}  // namespace

YamlValue FromYamlRef(base::YamlRef node, PlainScalars plain) {
  const bool asRead = plain == PlainScalars::AsKubectlReads;
  switch (node.Type()) {
    case base::YamlRef::Kind::Scalar: {
      std::string text = node.Scalar();
      if (!node.Plain()) return YamlValue::Str(std::move(text));
      if (asRead) {
        if (auto written = kubectlPlain(text, false))
          return YamlValue::RawText(std::move(*written));
        return YamlValue::Str(std::move(text));
      }
      if (!base::PlainScalarIsString(text, base::YamlSchema::Yaml11))
        return YamlValue::RawText(std::move(text));
      return YamlValue::Str(std::move(text));
    }
    case base::YamlRef::Kind::Map: {
      YamlValue map = YamlValue::MakeUserMap();
      std::unordered_map<std::string, size_t> index;
      for (size_t i = 0; i < node.size(); ++i) {
        std::string key = node.Key(i).Scalar();
        if (asRead && node.Key(i).Plain()) {
          if (auto written = kubectlPlain(key, true)) key = std::move(*written);
        }
        YamlValue value = FromYamlRef(node.Value(i), plain);
        // A key given twice, or two keys that kubectl reads as one ("y" and "yes"): the last
        // counts.
        auto [at, added] = index.try_emplace(key, map.entries.size());
        if (added) {
          map.Add(std::move(key), std::move(value));
        } else {
          map.entries[at->second].second = std::move(value);
        }
      }
      return map;
    }
    case base::YamlRef::Kind::Seq: {
      YamlValue seq = YamlValue::MakeSeq();
      seq.items.reserve(node.size());
      for (size_t i = 0; i < node.size(); ++i)
        seq.items.push_back(FromYamlRef(node.Item(i), plain));
      return seq;
    }
    default: return YamlValue{};
  }
}

namespace {

void emitNode(std::string& out, const YamlValue& v, int indent);
void emitSeq(std::string& out, const YamlValue& seq, int indent, bool inlineFirst);

// Writes the short forms (scalar, null, {}, []) after a key or dash; false for a non-empty
// collection, which the caller lays out on the following lines.
bool emitInline(std::string& out, const YamlValue& v, int indent) {
  auto word = [&](std::string_view w) {
    if (!out.empty() && out.back() != ' ' && out.back() != '\n') out += ' ';
    out += w;
  };
  switch (v.kind) {
    case YamlValue::Kind::Null: word("null"); return true;
    case YamlValue::Kind::Raw: word(v.text); return true;
    case YamlValue::Kind::String: AppendScalar(out, v.text, indent, false); return true;
    case YamlValue::Kind::Map:
      if (v.entries.empty()) return word("{}"), true;
      return false;
    case YamlValue::Kind::Seq:
      if (v.items.empty()) return word("[]"), true;
      return false;
    case YamlValue::Kind::Block: return false;
  }
  return true;
}

void endLine(std::string& out) {
  if (!out.empty() && out.back() != '\n') out += '\n';
}

// Longest key written in the "key: value" form, in bytes (kubectl's limit).
constexpr size_t kMaxSimpleKey = 128;

// A block mapping whose keys sit at column `indent`; with `inlineFirst` the first key goes
// on the current line (after "- ").
void emitMap(std::string& out, const YamlValue& map, int indent, bool inlineFirst) {
  std::vector<const std::pair<std::string, YamlValue>*> sorted;
  sorted.reserve(map.entries.size());
  for (const auto& e : map.entries) sorted.push_back(&e);
  if (map.natural) {
    std::sort(sorted.begin(), sorted.end(),
              [](auto* a, auto* b) { return NaturalKeyLess(a->first, b->first); });
  } else {
    std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->first < b->first; });
  }
  bool first = true;
  for (const auto* e : sorted) {
    if (!(first && inlineFirst)) out.append(static_cast<size_t>(indent), ' ');
    first = false;
    const bool explicitKey =
        e->first.size() > kMaxSimpleKey || e->first.find('\n') != std::string::npos;
    if (explicitKey) {
      // As kubectl does, a long or multi-line key is written as an explicit "? key" entry (a
      // reader takes at most 1,024 characters for a key before its ':').
      out += '?';
      AppendScalar(out, e->first, indent + 2, false);
      endLine(out);
      out.append(static_cast<size_t>(indent), ' ');
    } else {
      AppendScalar(out, e->first, indent, true);
    }
    out += ':';
    if (emitInline(out, e->second, indent + 2)) {
      endLine(out);
      continue;
    }
    if (explicitKey && e->second.kind == YamlValue::Kind::Map) {
      out += ' ';
      emitMap(out, e->second, indent + 2, true);
      continue;
    }
    if (explicitKey && e->second.kind == YamlValue::Kind::Seq) {
      out += ' ';
      emitSeq(out, e->second, indent + 2, true);
      continue;
    }
    out += '\n';
    if (e->second.kind == YamlValue::Kind::Block) {
      out += e->second.text;
      continue;
    }
    // Lists are not indented under their key; mappings are.
    emitNode(out, e->second, e->second.kind == YamlValue::Kind::Seq ? indent : indent + 2);
  }
}

void emitSeq(std::string& out, const YamlValue& seq, int indent, bool inlineFirst) {
  bool first = true;
  for (const auto& item : seq.items) {
    if (!(first && inlineFirst)) out.append(static_cast<size_t>(indent), ' ');
    first = false;
    out += "- ";
    if (emitInline(out, item, indent + 2)) {
      endLine(out);
      continue;
    }
    if (item.kind == YamlValue::Kind::Map) {
      emitMap(out, item, indent + 2, true);
    } else {
      emitSeq(out, item, indent + 2, true);
    }
  }
}

void emitNode(std::string& out, const YamlValue& v, int indent) {
  if (v.kind == YamlValue::Kind::Map) {
    emitMap(out, v, indent, false);
  } else if (v.kind == YamlValue::Kind::Seq) {
    emitSeq(out, v, indent, false);
  }
}

}  // namespace

std::string EmitYaml(const YamlValue& root) {
  std::string out;
  if (root.kind == YamlValue::Kind::Map && root.entries.empty()) return "{}\n";
  if (emitInline(out, root, 0)) {
    endLine(out);
    return out;
  }
  emitNode(out, root, 0);
  return out;
}

}  // namespace kube
