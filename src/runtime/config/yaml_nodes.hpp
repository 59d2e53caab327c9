// One view over the two YAML trees the configuration decoder reads: yaml-cpp's node tree and
// the fast flat tree. Both adapters answer the same few questions, so one decoder serves both.
#pragma once

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/yaml.hpp"
#include "base/yaml_doc.hpp"

namespace runtime::internal {

// A node's shape as the decoder sees it; a missing node counts as null.
enum class NodeKind { kNull, kScalar, kSequence, kMap };

// A yaml-cpp node.
class CppNode {
 public:
  CppNode() = default;
  explicit CppNode(YAML::Node node) : node_(std::move(node)) {}

  NodeKind Kind() const {
    switch (node_.Type()) {
      case YAML::NodeType::Scalar: return NodeKind::kScalar;
      case YAML::NodeType::Sequence: return NodeKind::kSequence;
      case YAML::NodeType::Map: return NodeKind::kMap;
      default: return NodeKind::kNull;
    }
  }
  // The text of a scalar.
  std::string_view Text() const { return node_.Scalar(); }
  // True when the scalar's type comes from its text: plain, or tagged with a tag the model does
  // not know. Quoted and block scalars carry the "!" tag: they are strings whatever their text.
  bool Resolvable() const {
    const std::string& tag = node_.Tag();
    return tag == "?" || (tag != "!" && tag != kStrTag && tag != kBinaryTag);
  }
  // True for a scalar tagged !!binary (base64 text).
  bool Binary() const { return node_.Tag() == kBinaryTag; }
  // The items of a sequence, the entries of a mapping.
  std::size_t Size() const { return node_.size(); }
  // "line L, column C: " where the node starts, or "" when yaml-cpp does not know.
  std::string Where() const {
    const YAML::Mark mark = node_.Mark();
    if (mark.is_null()) return "";
    return "line " + std::to_string(mark.line + 1) + ", column " + std::to_string(mark.column + 1) +
           ": ";
  }
  // Calls `f(item)` for each item of a sequence, stopping at the first error.
  template <typename F>
  base::Error EachItem(const F& f) const {
    for (const auto& item : node_) {
      if (auto err = f(CppNode(item))) return err;
    }
    return {};
  }
  // Calls `f(key, value)` for each entry of a mapping, stopping at the first error.
  template <typename F>
  base::Error EachEntry(const F& f) const {
    for (const auto& entry : node_) {
      if (auto err = f(CppNode(entry.first), CppNode(entry.second))) return err;
    }
    return {};
  }

 private:
  static constexpr const char* kStrTag = "tag:yaml.org,2002:str";
  static constexpr const char* kBinaryTag = "tag:yaml.org,2002:binary";
  YAML::Node node_;
};

// A node of the fast tree. The fast parser takes no tags or anchors, so every scalar is plain or
// a string and none is binary. The tree keeps no marks: a node's position is found from where
// its text (or its first descendant's) lies in the document, as yaml-cpp would mark it.
class FastNode {
 public:
  FastNode() = default;
  // `source` is the parsed document text ("" when unknown: no positions then).
  explicit FastNode(base::YamlRef node, std::string_view source = {})
      : node_(node), source_(source) {}

  NodeKind Kind() const {
    switch (node_.Type()) {
      case base::YamlRef::Kind::Scalar: return NodeKind::kScalar;
      case base::YamlRef::Kind::Seq: return NodeKind::kSequence;
      case base::YamlRef::Kind::Map: return NodeKind::kMap;
      default: return NodeKind::kNull;
    }
  }
  std::string_view Text() const { return node_.Text(); }
  bool Resolvable() const { return node_.Plain(); }
  bool Binary() const { return false; }
  std::size_t Size() const { return node_.size(); }
  // "line L, column C: " where the node starts, or "" where the tree cannot tell (a null, an
  // empty collection, text with escapes or folded lines).
  std::string Where() const {
    auto at = start(node_, 0);
    if (!at) return "";
    std::string_view before = source_.substr(0, *at);
    size_t line = 1 + static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
    size_t lineStart = before.rfind('\n');
    size_t column = *at - (lineStart == std::string_view::npos ? 0 : lineStart + 1);
    return "line " + std::to_string(line) + ", column " + std::to_string(column + 1) + ": ";
  }
  template <typename F>
  base::Error EachItem(const F& f) const {
    for (size_t i = 0; i < node_.size(); ++i) {
      if (auto err = f(FastNode(node_.Item(i), source_))) return err;
    }
    return {};
  }
  template <typename F>
  base::Error EachEntry(const F& f) const {
    for (size_t i = 0; i < node_.size(); ++i) {
      if (auto err = f(FastNode(node_.Key(i), source_), FastNode(node_.Value(i), source_)))
        return err;
    }
    return {};
  }

 private:
  // The offset in source_ where yaml-cpp marks `node`: a plain scalar's first byte, a quoted
  // one's opening quote, a flow collection's bracket, a block sequence's first "-", a block
  // mapping's first key.
  std::optional<size_t> start(const base::YamlRef& node, int depth) const {
    if (depth > base::kMaxYamlDepth + 1) return std::nullopt;
    switch (node.Type()) {
      case base::YamlRef::Kind::Scalar: {
        std::string_view text = node.Text();
        if (text.empty() || source_.empty() || text.data() < source_.data() ||
            text.data() >= source_.data() + source_.size())
          return std::nullopt;  // copied text (escapes, folded lines) or no text to find
        size_t at = static_cast<size_t>(text.data() - source_.data());
        if (node.Plain()) return at;
        if (at > 0 && (source_[at - 1] == '"' || source_[at - 1] == '\'')) return at - 1;
        return std::nullopt;  // a block scalar: its indicator is not next to its text
      }
      case base::YamlRef::Kind::Map:
      case base::YamlRef::Kind::Seq: {
        if (node.size() == 0) return std::nullopt;
        bool map = node.IsMap();
        auto first = start(map ? node.Key(0) : node.Item(0), depth + 1);
        if (!first) return std::nullopt;
        size_t at = *first;
        while (at > 0 && (source_[at - 1] == ' ' || source_[at - 1] == '\t' ||
                          source_[at - 1] == '\n' || source_[at - 1] == '\r'))
          --at;
        char opener = at > 0 ? source_[at - 1] : '\0';
        if (opener == (map ? '{' : '[')) return at - 1;
        if (map) return first;  // block mapping
        if (opener == '-') return at - 1;
        return std::nullopt;
      }
      default: return std::nullopt;
    }
  }

  base::YamlRef node_;
  std::string_view source_;
};

}  // namespace runtime::internal
