#include "kube/kubeconfig/yaml_emit.hpp"

#include <algorithm>
#include <cstdint>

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

YamlValue FromYamlNode(const YAML::Node& node) {
  switch (node.Type()) {
    case YAML::NodeType::Scalar: {
      const std::string& text = node.Scalar();
      if (node.Tag() == "?" && !base::PlainScalarIsString(text, base::YamlSchema::Yaml11)) {
        return YamlValue::RawText(text);
      }
      return YamlValue::Str(text);
    }
    case YAML::NodeType::Map: {
      YamlValue map = YamlValue::MakeUserMap();
      for (const auto& kv : node) {
        std::string key = kv.first.IsScalar() ? kv.first.Scalar() : YAML::Dump(kv.first);
        map.Add(std::move(key), FromYamlNode(kv.second));
      }
      return map;
    }
    case YAML::NodeType::Sequence: {
      YamlValue seq = YamlValue::MakeSeq();
      for (const auto& item : node) seq.items.push_back(FromYamlNode(item));
      return seq;
    }
    default:
      return YamlValue{};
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
    case YamlValue::Kind::Block:
      return false;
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
    std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return NaturalKeyLess(a->first, b->first); });
  } else {
    std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->first < b->first; });
  }
  bool first = true;
  for (const auto* e : sorted) {
    if (!(first && inlineFirst)) out.append(static_cast<size_t>(indent), ' ');
    first = false;
    const bool explicitKey = e->first.size() > kMaxSimpleKey || e->first.find('\n') != std::string::npos;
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
