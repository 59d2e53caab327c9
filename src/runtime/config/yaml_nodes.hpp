// One view over the two YAML trees the configuration decoder reads: yaml-cpp's node tree and
// the fast flat tree. Both adapters answer the same few questions, so one decoder serves both.
#pragma once

#include <yaml-cpp/yaml.h>

#include <string>
#include <string_view>

#include "base/error.hpp"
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
    case YAML::NodeType::Scalar:
      return NodeKind::kScalar;
    case YAML::NodeType::Sequence:
      return NodeKind::kSequence;
    case YAML::NodeType::Map:
      return NodeKind::kMap;
    default:
      return NodeKind::kNull;
    }
  }
  // The text of a scalar.
  std::string_view Text() const { return node_.Scalar(); }
  // True when the scalar's type comes from its text: plain, or tagged with a tag the model does
  // not know. Quoted and block scalars carry the "!" tag: they are strings whatever their text.
  bool Resolvable() const {
    const std::string &tag = node_.Tag();
    return tag == "?" || (tag != "!" && tag != kStrTag && tag != kBinaryTag);
  }
  // True for a scalar tagged !!binary (base64 text).
  bool Binary() const { return node_.Tag() == kBinaryTag; }
  // "line L, column C: " where the node starts, or "" when yaml-cpp does not know.
  std::string Where() const {
    const YAML::Mark mark = node_.Mark();
    if (mark.is_null())
      return "";
    return "line " + std::to_string(mark.line + 1) + ", column " + std::to_string(mark.column + 1) +
           ": ";
  }
  // Calls `f(item)` for each item of a sequence, stopping at the first error.
  template <typename F> base::Error EachItem(const F &f) const {
    for (const auto &item : node_) {
      if (auto err = f(CppNode(item)))
        return err;
    }
    return {};
  }
  // Calls `f(key, value)` for each entry of a mapping, stopping at the first error.
  template <typename F> base::Error EachEntry(const F &f) const {
    for (const auto &entry : node_) {
      if (auto err = f(CppNode(entry.first), CppNode(entry.second)))
        return err;
    }
    return {};
  }

private:
  static constexpr const char *kStrTag = "tag:yaml.org,2002:str";
  static constexpr const char *kBinaryTag = "tag:yaml.org,2002:binary";
  YAML::Node node_;
};

// A node of the fast tree. The fast parser takes no tags, anchors or marks, so every scalar is
// plain or a string, none is binary, and no position is known.
class FastNode {
public:
  FastNode() = default;
  explicit FastNode(base::YamlRef node) : node_(node) {}

  NodeKind Kind() const {
    switch (node_.Type()) {
    case base::YamlRef::Kind::Scalar:
      return NodeKind::kScalar;
    case base::YamlRef::Kind::Seq:
      return NodeKind::kSequence;
    case base::YamlRef::Kind::Map:
      return NodeKind::kMap;
    default:
      return NodeKind::kNull;
    }
  }
  std::string_view Text() const { return node_.Text(); }
  bool Resolvable() const { return node_.Plain(); }
  bool Binary() const { return false; }
  std::string Where() const { return ""; }
  template <typename F> base::Error EachItem(const F &f) const {
    for (size_t i = 0; i < node_.size(); ++i) {
      if (auto err = f(FastNode(node_.Item(i))))
        return err;
    }
    return {};
  }
  template <typename F> base::Error EachEntry(const F &f) const {
    for (size_t i = 0; i < node_.size(); ++i) {
      if (auto err = f(FastNode(node_.Key(i)), FastNode(node_.Value(i))))
        return err;
    }
    return {};
  }

private:
  base::YamlRef node_;
};

} // namespace runtime::internal
