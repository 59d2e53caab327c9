// A compact read-only YAML tree for reading kubeconfigs and the configuration file fast. A
// kubeconfig with 100,000 contexts is ~10 MB of YAML; yaml-cpp needs seconds and hundreds of
// MB for it. The block YAML that kubectl (and this program) writes is parsed here directly into
// flat arrays, one-line flow collections of scalars included; any document using other YAML
// features (multi-line flow collections, anchors, tags, folded scalars, JSON over several
// lines) goes through yaml-cpp and is copied into the same tree, so both paths give the same
// tree.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace YAML {
class Node;
}

namespace base {

// Deepest nesting of collections a document may have; real configuration files stay far below.
// yaml-cpp's parser itself stops somewhat deeper; code that walks a parsed tree checks this limit.
inline constexpr int kMaxYamlDepth = 200;

class YamlDoc;

// A handle on one node of a YamlDoc (or an undefined node, for a missing key).
class YamlRef {
 public:
  enum class Kind : uint8_t { Undefined, Null, Scalar, Map, Seq };

  YamlRef() = default;
  YamlRef(const YamlDoc* doc, uint32_t index) : doc_(doc), index_(index) {}

  Kind Type() const;
  bool IsDefined() const { return Type() != Kind::Undefined; }
  bool IsNull() const { return Type() == Kind::Null; }
  bool IsScalar() const { return Type() == Kind::Scalar; }
  bool IsMap() const { return Type() == Kind::Map; }
  bool IsSequence() const { return Type() == Kind::Seq; }
  // The text of a scalar ("" otherwise).
  std::string_view Text() const;
  std::string Scalar() const { return std::string(Text()); }
  // True for a plain (unquoted, untagged) scalar.
  bool Plain() const;
  // True when a scalar's type comes from its text: plain, or carrying a tag no reader here
  // knows. Quoted scalars and those tagged "!", !!str or !!binary are strings whatever their text.
  bool Resolvable() const;
  // True for a scalar tagged !!binary (base64 text).
  bool Binary() const;
  // A key that was not a scalar in the document (a collection or null) is kept as the scalar
  // text of its YAML; this gives the kind it had. Other nodes give their own kind.
  Kind SourceKind() const;
  // "line L, column C" where the node starts in the document, or "" where the tree cannot tell
  // (a missing node; in a plain block document also a null, an empty collection, and text with
  // escapes or folded lines, which are not views into the document).
  std::string Position() const;
  // Items of a sequence, entries of a mapping.
  size_t size() const;
  YamlRef Item(size_t i) const;
  YamlRef Key(size_t i) const;
  YamlRef Value(size_t i) const;
  // The value of `key` in a mapping, undefined when absent; of a key given more than once,
  // the last (as kubectl reads such a mapping).
  YamlRef Get(std::string_view key) const;
  // The indices LastOfEachKey gives, held inline for a mapping of up to 16 entries (nearly
  // every one): a kubeconfig of a million contexts then reads them without a million
  // allocations.
  class KeyIndexes {
   public:
    const size_t* begin() const { return many_.empty() ? few_.data() : many_.data(); }
    const size_t* end() const { return begin() + size_; }
    size_t size() const { return size_; }

   private:
    friend class YamlRef;
    void push_back(size_t index) {
      if (many_.empty() && size_ < few_.size()) {
        few_[size_++] = index;
        return;
      }
      if (many_.empty()) many_.assign(few_.begin(), few_.begin() + static_cast<long>(size_));
      many_.push_back(index);
      ++size_;
    }
    std::array<size_t, 16> few_{};
    std::vector<size_t> many_;
    size_t size_ = 0;
  };
  // The entries of a mapping that count: of a key given more than once only the last, as
  // kubectl reads it. Indices in document order.
  KeyIndexes LastOfEachKey() const;

 private:
  const YamlDoc* doc_ = nullptr;
  uint32_t index_ = 0;
};

// The whole tree. Scalar texts may point into the parsed text, which must outlive the doc. A
// tree nests at most kMaxYamlDepth collections deep on either route, which walkers of the tree
// rely on.
class YamlDoc {
 public:
  // The first document of `text`; fails like ParseYaml does.
  static Result<YamlDoc> Parse(std::string_view text);
  // Only the fast path: nullopt where it would hand over to yaml-cpp (callers that keep the
  // source text and fall back to ParseSlow themselves).
  static std::optional<YamlDoc> ParseFast(std::string_view text);
  // Only the yaml-cpp path: for documents the fast path hands over.
  static Result<YamlDoc> ParseSlow(std::string_view text);

  YamlRef Root() const { return YamlRef(this, root_); }

 private:
  friend class YamlRef;
  friend class FastYamlParser;
  // 12 bytes a node: a 10 MB file makes about a million of them.
  struct Node {
    YamlRef::Kind kind = YamlRef::Kind::Null;
    bool plain = true;
    bool owned = false;  // text in owned_ rather than in the parsed text
    uint32_t a = 0;      // scalar: text offset; collection: first index into kids_
    uint32_t b = 0;      // scalar: text length; collection: items, or key/value pairs
  };
  uint32_t add(Node node) {
    nodes_.push_back(node);
    return static_cast<uint32_t>(nodes_.size() - 1);
  }
  // A scalar node whose text is a view into the parsed text.
  uint32_t addSource(std::string_view text, bool plain) {
    return add({YamlRef::Kind::Scalar, plain, false,
                static_cast<uint32_t>(text.data() - source_.data()),
                static_cast<uint32_t>(text.size())});
  }
  // A scalar node whose text is copied into the doc.
  uint32_t addOwned(std::string_view text, bool plain) {
    auto offset = static_cast<uint32_t>(owned_.size());
    owned_.append(text);
    return add({YamlRef::Kind::Scalar, plain, true, offset, static_cast<uint32_t>(text.size())});
  }
  std::string_view text(const Node& n) const {
    return std::string_view(n.owned ? owned_ : source_).substr(n.a, n.b);
  }
  // What only documents read through yaml-cpp carry, one entry a node: tags and positions.
  struct Source {
    enum class Tag : uint8_t { Plain, NonSpecific, Str, Binary, Other };
    Tag tag = Tag::Plain;
    YamlRef::Kind kind = YamlRef::Kind::Null;  // the node's own kind (a key kept as text)
    uint32_t line = 0, column = 0;             // from 1; 0 where yaml-cpp has no mark
  };
  // Where the fast tree's node `index` starts in source_, found from where its text (or its
  // first descendant's) lies.
  std::optional<size_t> start(uint32_t index) const;
  // Copies yaml-cpp's tree, aliases expanded. Past nodeLimit_ nodes, textLimit_ bytes of
  // scalar text or kMaxYamlDepth levels it stops copying and records why in overflow_: aliases
  // let a few lines stand for a tree too large or too deep to build. A key that is not a scalar
  // is kept as its YAML text. Every node copied gets its Source.
  uint32_t fromYamlCpp(const YAML::Node& node, int depth, bool key);
  uint32_t copyYamlCpp(const YAML::Node& node, int depth, bool key);

  std::string_view source_;
  std::vector<Node> nodes_;
  std::vector<uint32_t> kids_;
  std::string owned_;
  std::vector<Source> sources_;  // empty for the fast tree
  uint32_t root_ = 0;
  size_t nodeLimit_ = 0;
  size_t textLimit_ = 0;
  std::string overflow_;
};

}  // namespace base
