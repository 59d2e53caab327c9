/*
 * Answers queries on a YAML tree held in flat arrays and builds that tree from yaml-cpp's nodes
 * when the fast parser declines a document. A handle is just a document pointer and a node index,
 * and its accessors check the node's kind before they index the arrays. Collections name a run of
 * child indices in kids_, with keys and values alternating for a mapping. The yaml-cpp route also
 * fills sources_, one entry per node; whether that array is empty tells the accessors which route
 * built the tree.
 */
#include "base/yaml_doc.hpp"

#include <unordered_map>

#include "base/error.hpp"
#include "base/yaml.hpp"

namespace base {

// The bounds check the other accessors rely on: a default handle, or an index past the nodes, is
// Undefined, so they return before touching the arrays.
YamlRef::Kind YamlRef::Type() const {
  if (doc_ == nullptr || index_ >= doc_->nodes_.size()) return Kind::Undefined;
  return doc_->nodes_[index_].kind;
}

std::string_view YamlRef::Text() const {
  return IsScalar() ? doc_->text(doc_->nodes_[index_]) : std::string_view();
}

bool YamlRef::Plain() const { return IsDefined() && doc_->nodes_[index_].plain; }

bool YamlRef::Resolvable() const {
  if (!IsScalar()) return false;
  // The fast tree records no tags, so being plain decides alone.
  if (doc_->sources_.empty()) return Plain();
  auto tag = doc_->sources_[index_].tag;
  return tag == YamlDoc::Source::Tag::Plain || tag == YamlDoc::Source::Tag::Other;
}

bool YamlRef::Binary() const {
  return IsScalar() && !doc_->sources_.empty() &&
         doc_->sources_[index_].tag == YamlDoc::Source::Tag::Binary;
}

YamlRef::Kind YamlRef::SourceKind() const {
  if (!IsDefined() || doc_->sources_.empty()) return Type();
  return doc_->sources_[index_].kind;
}

std::string YamlRef::Position() const {
  if (!IsDefined()) return "";
  if (!doc_->sources_.empty()) {
    const auto& at = doc_->sources_[index_];
    if (at.line == 0) return "";
    return TextPosition(at.line, at.column);
  }
  auto offset = doc_->start(index_);
  return offset ? TextPosition(doc_->source_, *offset) : "";
}

// Where yaml-cpp would mark the node: a plain scalar's first byte, a quoted one's opening quote,
// a flow collection's bracket, a block sequence's first "-", a block mapping's first key.
std::optional<size_t> YamlDoc::start(uint32_t index) const {
  const YamlRef node(this, index);
  switch (node.Type()) {
    case YamlRef::Kind::Scalar: {
      const Node& n = nodes_[index];
      if (n.owned || n.b == 0) return std::nullopt;  // copied text (escapes, folded lines)
      const size_t at = n.a;
      if (n.plain) return at;
      // With the text of "ab" at offset 6, the quote is at 5 and 5 is returned.
      if (at > 0 && (source_[at - 1] == '"' || source_[at - 1] == '\'')) return at - 1;
      return std::nullopt;  // a block scalar: its indicator is not next to its text
    }
    case YamlRef::Kind::Map:
    case YamlRef::Kind::Seq: {
      if (node.size() == 0) return std::nullopt;
      const bool map = node.IsMap();
      // The first child is a mapping's first key or a sequence's first item; if it cannot be
      // located, neither can the collection.
      auto first = start(kids_[nodes_[index].a]);
      if (!first) return std::nullopt;
      size_t at = *first;
      // Steps back over white space to the character that introduced the first child. In "- - a"
      // the inner list starts at 2, and from there the outer one finds its dash at 0.
      while (at > 0 && (source_[at - 1] == ' ' || source_[at - 1] == '\t' ||
                        source_[at - 1] == '\n' || source_[at - 1] == '\r'))
        --at;
      const char opener = at > 0 ? source_[at - 1] : '\0';
      if (opener == (map ? '{' : '[')) return at - 1;
      if (map) return first;  // block mapping
      if (opener == '-') return at - 1;
      return std::nullopt;
    }
    default: return std::nullopt;
  }
}

// The kind check matters because b is a text length in a scalar.
size_t YamlRef::size() const { return (IsMap() || IsSequence()) ? doc_->nodes_[index_].b : 0; }

YamlRef YamlRef::Item(size_t i) const {
  if (!IsSequence() || i >= size()) return {};
  return YamlRef(doc_, doc_->kids_[doc_->nodes_[index_].a + i]);
}

YamlRef YamlRef::Key(size_t i) const {
  if (!IsMap() || i >= size()) return {};
  // Pairs lie side by side: with a = 10, entry 1 has its key at kids_[12] and its value at
  // kids_[13].
  return YamlRef(doc_, doc_->kids_[doc_->nodes_[index_].a + 2 * i]);
}

YamlRef YamlRef::Value(size_t i) const {
  if (!IsMap() || i >= size()) return {};
  return YamlRef(doc_, doc_->kids_[doc_->nodes_[index_].a + 2 * i + 1]);
}

YamlRef YamlRef::Get(std::string_view key) const {
  // Scans from the end so that the last duplicate wins. On a sequence Key gives undefined handles,
  // so nothing matches.
  for (size_t i = size(); i-- > 0;) {
    YamlRef k = Key(i);
    if (k.IsScalar() && k.Text() == key) return Value(i);
  }
  return {};
}

YamlRef::KeyIndexes YamlRef::LastOfEachKey() const {
  const size_t n = IsMap() ? size() : 0;
  KeyIndexes keep;
  // Small mappings compare keys pairwise, which needs no hash table; 16 is also what KeyIndexes
  // holds inline.
  if (n <= 16) {
    for (size_t i = 0; i < n; ++i) {
      bool later = false;
      for (size_t j = i + 1; j < n && !later; ++j) later = Key(j).Text() == Key(i).Text();
      if (!later) keep.push_back(i);
    }
    return keep;
  }
  std::unordered_map<std::string_view, size_t> last;
  last.reserve(n);
  // Later duplicates overwrite earlier ones: keys a, b, a leave a = 2 and b = 1, so the second
  // pass keeps 1 and 2.
  for (size_t i = 0; i < n; ++i) last[Key(i).Text()] = i;
  for (size_t i = 0; i < n; ++i) {
    if (last[Key(i).Text()] == i) keep.push_back(i);
  }
  return keep;
}

namespace {

YamlRef::Kind kindOf(const YAML::Node& node) {
  switch (node.Type()) {
    case YAML::NodeType::Scalar: return YamlRef::Kind::Scalar;
    case YAML::NodeType::Map: return YamlRef::Kind::Map;
    case YAML::NodeType::Sequence: return YamlRef::Kind::Seq;
    default: return YamlRef::Kind::Null;
  }
}

}  // namespace

uint32_t YamlDoc::fromYamlCpp(const YAML::Node& node, int depth, bool key) {
  const uint32_t index = copyYamlCpp(node, depth, key);
  // Must follow the copy, which adds this node after its descendants; their calls may also
  // reallocate sources_, so the reference below is taken only now.
  if (sources_.size() < nodes_.size()) sources_.resize(nodes_.size());
  const YAML::Mark mark = node.Mark();
  Source& at = sources_[index];
  const std::string& tag = node.Tag();
  using Tag = Source::Tag;
  at.tag = tag == "?"                          ? Tag::Plain
           : tag == "!"                        ? Tag::NonSpecific
           : tag == "tag:yaml.org,2002:str"    ? Tag::Str
           : tag == "tag:yaml.org,2002:binary" ? Tag::Binary
                                               : Tag::Other;
  // Taken from the yaml-cpp node, since a collection used as a key has become a Scalar in nodes_.
  at.kind = kindOf(node);
  if (!mark.is_null()) {
    // yaml-cpp counts from 0; adding one leaves 0 free to mean no mark.
    at.line = static_cast<uint32_t>(mark.line + 1);
    at.column = static_cast<uint32_t>(mark.column + 1);
  }
  return index;
}

uint32_t YamlDoc::copyYamlCpp(const YAML::Node& node, int depth, bool key) {
  // `depth` counts the collections around `node`; a collection opens one more level.
  const bool tooDeep = depth + (node.IsMap() || node.IsSequence() ? 1 : 0) > kMaxYamlDepth;
  // A collection inside 199 others is the 200th level and passes; one inside 200 is refused. Only
  // the first reason is kept.
  if (nodes_.size() > nodeLimit_ || tooDeep) {
    if (overflow_.empty()) {
      overflow_ = tooDeep ? NestedTooDeepMessage()
                          : std::string("document expands to too many nodes (excessive aliasing?)");
    }
    // The parent still gets a valid index; ParseSlow discards the whole tree once overflow_ is
    // set.
    return add({YamlRef::Kind::Null, true, false, 0, 0});
  }
  if (key && !node.IsScalar()) return addOwned(YAML::Dump(node), false);
  if (node.IsScalar() && node.Scalar().size() > textLimit_ - owned_.size()) {
    if (overflow_.empty()) overflow_ = "document expands to too much text (excessive aliasing?)";
    return add({YamlRef::Kind::Null, true, false, 0, 0});
  }
  switch (node.Type()) {
    case YAML::NodeType::Scalar: return addOwned(node.Scalar(), node.Tag() == "?");
    case YAML::NodeType::Map:
    case YAML::NodeType::Sequence: {
      const bool map = node.IsMap();
      // Gathered locally because nested calls append their own children to kids_, while this
      // node's run must be contiguous.
      std::vector<uint32_t> kids;
      for (const auto& kv : node) {
        if (map) {
          kids.push_back(fromYamlCpp(kv.first, depth + 1, true));
          kids.push_back(fromYamlCpp(kv.second, depth + 1, false));
        } else {
          kids.push_back(fromYamlCpp(kv, depth + 1, false));
        }
      }
      auto first = static_cast<uint32_t>(kids_.size());
      kids_.insert(kids_.end(), kids.begin(), kids.end());
      const auto count = static_cast<uint32_t>(map ? kids.size() / 2 : kids.size());
      return add({map ? YamlRef::Kind::Map : YamlRef::Kind::Seq, false, false, first, count});
    }
    default: return add({YamlRef::Kind::Null, true, false, 0, 0});
  }
}

Result<YamlDoc> YamlDoc::ParseSlow(std::string_view text) {
  auto root = ParseYaml(text);
  if (!root) return Fail(root.error());
  YamlDoc doc;
  // Without aliases every node takes at least a byte or two of text, and the scalars' texts
  // together are no longer than the document; a copy far larger than that comes from aliases
  // multiplying a small document.
  doc.nodeLimit_ = 2 * text.size() + 1'000'000;
  doc.textLimit_ = 2 * text.size() + (std::size_t{64} << 20);
  try {
    doc.root_ = doc.fromYamlCpp(*root, 0, false);
  } catch (const YAML::Exception& e) {
    return Fail(e.what());
  }
  if (!doc.overflow_.empty()) return Fail(doc.overflow_);
  return doc;
}

Result<YamlDoc> YamlDoc::Parse(std::string_view text) {
  // An empty result means only that the fast path declined, so any error reported comes from
  // ParseSlow.
  if (auto doc = ParseFast(text)) return std::move(*doc);
  return ParseSlow(text);
}

}  // namespace base
