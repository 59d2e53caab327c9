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
  // Bytes stand in for runes: multi-byte UTF-8 counts as letters, which is all the order
  // needs from them.
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    if (a[i] == b[i]) continue;
    auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    bool al = isLetter(ca), bl = isLetter(cb);
    if (al && bl) return ca < cb;
    if (al || bl) return bl;
    uint64_t an = 0, bn = 0;
    if (a[i] == '0' || b[i] == '0') {
      for (size_t j = i; j-- > 0 && isDigit(a[j]);) {
        if (a[j] != '0') {
          an = bn = 1;
          break;
        }
      }
    }
    size_t ai = i, bi = i;
    for (; ai < a.size() && isDigit(a[ai]); ++ai) an = an * 10 + static_cast<uint64_t>(a[ai] - '0');
    for (; bi < b.size() && isDigit(b[bi]); ++bi) bn = bn * 10 + static_cast<uint64_t>(b[bi] - '0');
    if (an != bn) return an < bn;
    if (ai != bi) return ai < bi;
    return ca < cb;
  }
  return a.size() < b.size();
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
      YamlValue map = YamlValue::MakeMap();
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

// A block mapping whose keys sit at column `indent`; with `inlineFirst` the first key goes
// on the current line (after "- ").
void emitMap(std::string& out, const YamlValue& map, int indent, bool inlineFirst) {
  std::vector<const std::pair<std::string, YamlValue>*> sorted;
  sorted.reserve(map.entries.size());
  for (const auto& e : map.entries) sorted.push_back(&e);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](auto* a, auto* b) { return NaturalKeyLess(a->first, b->first); });
  bool first = true;
  for (const auto* e : sorted) {
    if (!(first && inlineFirst)) out.append(static_cast<size_t>(indent), ' ');
    first = false;
    AppendScalar(out, e->first, indent, true);
    out += ':';
    if (emitInline(out, e->second, indent + 2)) {
      endLine(out);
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
