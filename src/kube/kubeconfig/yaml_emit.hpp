// The tree of a kubeconfig's YAML text, written in kubectl's layout by the block writer in
// base (base/yaml_block_writer.hpp says why it is written by hand).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/yaml_doc.hpp"

namespace kube {

// A node to emit. Mapping keys are sorted at emission, so builders add them in any order: the
// keys of the schema bytewise, user-defined keys (extension bodies, unknown values,
// as-user-extra, auth-provider config) in the natural order. A key must not repeat.
struct YamlValue {
  // Block: lines already laid out for a value of a top-level key (a list flush with it).
  enum class Kind { Null, String, Raw, Map, Seq, Block };
  Kind kind = Kind::Null;
  std::string text = {};  // String: any text, quoted as needed; Raw/Block: written verbatim
  std::vector<std::pair<std::string, YamlValue>> entries = {};  // Map
  std::vector<YamlValue> items = {};                            // Seq
  bool natural = false;                                         // Map: natural key order

  static YamlValue Str(std::string s) { return {Kind::String, std::move(s), {}, {}}; }
  static YamlValue RawText(std::string s) { return {Kind::Raw, std::move(s), {}, {}}; }
  static YamlValue MakeMap() { return {Kind::Map, {}, {}, {}}; }
  static YamlValue MakeUserMap() { return {Kind::Map, {}, {}, {}, true}; }
  static YamlValue MakeSeq() { return {Kind::Seq, {}, {}, {}}; }
  // Adds `key: value` to a Map.
  YamlValue& Add(std::string key, YamlValue value) {
    entries.emplace_back(std::move(key), std::move(value));
    return entries.back().second;
  }
};

// How the plain scalars of a node kept from a file become a YamlValue.
enum class PlainScalars {
  // As they were: those that read as a bool, number or null stay verbatim (Raw), others are
  // strings.
  Verbatim,
  // As kubectl reads an extension's payload, as YAML 1.1 into JSON, and so writes it back:
  // booleans as true/false, numbers as JSON gives them back (1.50 as 1.5, 0x1F as 31),
  // timestamps as strings; keys become the JSON object's key texts ("y" as "true", 1.50 as
  // "1.5"), of keys that become one the last counting.
  AsKubectlReads,
};

// `node` as a YamlValue (a user mapping for a mapping); quoted scalars become strings; of a
// key given more than once the last counts.
YamlValue FromYamlRef(base::YamlRef node, PlainScalars plain);

// The block-style document for `root` (a Map), ending in a newline.
std::string EmitYaml(const YamlValue& root);

// Natural key order of the emitter for user-defined keys: runs of digits compare by value, a
// non-letter sorts before a letter, otherwise by code point. A strict total order.
bool NaturalKeyLess(std::string_view a, std::string_view b);

}  // namespace kube
