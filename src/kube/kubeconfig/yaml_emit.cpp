#include "kube/kubeconfig/yaml_emit.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <unordered_map>

#include "base/yaml_block_writer.hpp"
#include "base/yaml_plain_scalar.hpp"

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

// The fixed notation of `d` with just its digits: 15e6 as "15000000", 15e-3 as "0.015".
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

// The shortest text that reads back as `value` (as a float of 32 bits when `single`): fixed
// notation for exponents from -4 to 5, else "d.ddde+XX", as kubectl's YAML writer gives it.
std::string shortestFloatText(double value, bool single) {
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
// bits; other numbers are written in their shortest form.
std::string kubectlFloat(double value) {
  if (value == 0) return "0";
  if (value == std::trunc(value) && std::fabs(value) < 1e21) {
    std::string whole = fixedText(shortestDigits(value, false));
    if (base::ParseYamlInt(whole)) return whole;
  }
  return shortestFloatText(value, false);
}

// `text`, a plain scalar that YAML 1.1 reads as the number `kind`, as kubectl writes it back;
// `key` for a mapping key, whose text kubectl makes from a 32-bit float.
std::string kubectlNumber(std::string_view text, base::PlainScalar::Kind kind, bool key) {
  std::string plain;
  for (char c : text) {
    if (c != '_') plain += c;
  }
  if (kind == base::PlainScalar::Kind::Int) {
    const auto integer = base::ParseYamlInt(plain);  // fits: the resolver says so
    const bool negative = integer->negative && integer->magnitude != 0;
    return (negative ? "-" : "") + std::to_string(integer->magnitude);
  }
  const double value = std::strtod(plain.c_str(), nullptr);
  return key ? shortestFloatText(value, true) : kubectlFloat(value);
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

// The kubeconfig tree as the block writer walks it.
struct KubectlTree {
  using Node = YamlValue;
  static constexpr base::YamlPolicy kPolicy = base::YamlPolicy::Kubectl;

  static base::YamlShape shape(const YamlValue& v) {
    switch (v.kind) {
      case YamlValue::Kind::Map:
        return v.entries.empty() ? base::YamlShape::Scalar : base::YamlShape::Map;
      case YamlValue::Kind::Seq:
        return v.items.empty() ? base::YamlShape::Scalar : base::YamlShape::Seq;
      case YamlValue::Kind::Block: return base::YamlShape::Text;
      default: return base::YamlShape::Scalar;
    }
  }
  static void scalar(std::string& out, const YamlValue& v, int indent) {
    switch (v.kind) {
      case YamlValue::Kind::Null: out += "null"; return;
      case YamlValue::Kind::String: base::AppendYamlString(out, v.text, kPolicy, indent); return;
      case YamlValue::Kind::Map: out += "{}"; return;
      case YamlValue::Kind::Seq: out += "[]"; return;
      default: out += v.text; return;
    }
  }
  static std::string_view text(const YamlValue& v) { return v.text; }
  template <typename F>
  static void entries(const YamlValue& map, F f) {
    std::vector<const std::pair<std::string, YamlValue>*> sorted;
    sorted.reserve(map.entries.size());
    for (const auto& e : map.entries) sorted.push_back(&e);
    if (map.natural) {
      std::sort(sorted.begin(), sorted.end(),
                [](auto* a, auto* b) { return NaturalKeyLess(a->first, b->first); });
    } else {
      std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->first < b->first; });
    }
    for (const auto* e : sorted) f(e->first, e->second);
  }
  template <typename F>
  static void items(const YamlValue& seq, F f) {
    for (const YamlValue& item : seq.items) f(item);
  }
  static void step() {}
};

}  // namespace

std::string EmitYaml(const YamlValue& root) {
  std::string out;
  KubectlTree tree;
  base::YamlBlockWriter(out, tree).Document(root);
  return out;
}

}  // namespace kube
