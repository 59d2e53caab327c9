#include "base/yaml_doc.hpp"

#include <unordered_map>

#include "base/yaml.hpp"

namespace base {

YamlRef::Kind YamlRef::Type() const {
  if (doc_ == nullptr || index_ >= doc_->nodes_.size()) return Kind::Undefined;
  return doc_->nodes_[index_].kind;
}

std::string_view YamlRef::Text() const {
  return IsScalar() ? doc_->text(doc_->nodes_[index_]) : std::string_view();
}

bool YamlRef::Plain() const { return IsDefined() && doc_->nodes_[index_].plain; }

size_t YamlRef::size() const { return (IsMap() || IsSequence()) ? doc_->nodes_[index_].b : 0; }

YamlRef YamlRef::Item(size_t i) const {
  if (!IsSequence() || i >= size()) return {};
  return YamlRef(doc_, doc_->kids_[doc_->nodes_[index_].a + i]);
}

YamlRef YamlRef::Key(size_t i) const {
  if (!IsMap() || i >= size()) return {};
  return YamlRef(doc_, doc_->kids_[doc_->nodes_[index_].a + 2 * i]);
}

YamlRef YamlRef::Value(size_t i) const {
  if (!IsMap() || i >= size()) return {};
  return YamlRef(doc_, doc_->kids_[doc_->nodes_[index_].a + 2 * i + 1]);
}

YamlRef YamlRef::Get(std::string_view key) const {
  for (size_t i = size(); i-- > 0;) {
    YamlRef k = Key(i);
    if (k.IsScalar() && k.Text() == key) return Value(i);
  }
  return {};
}

std::vector<size_t> YamlRef::LastOfEachKey() const {
  const size_t n = IsMap() ? size() : 0;
  std::vector<size_t> keep;
  keep.reserve(n);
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
  for (size_t i = 0; i < n; ++i) last[Key(i).Text()] = i;
  for (size_t i = 0; i < n; ++i) {
    if (last[Key(i).Text()] == i) keep.push_back(i);
  }
  return keep;
}

uint32_t YamlDoc::fromYamlCpp(const YAML::Node& node, int depth) {
  // `depth` counts the collections around `node`; a collection opens one more level.
  const bool tooDeep = depth + (node.IsMap() || node.IsSequence() ? 1 : 0) > kMaxYamlDepth;
  if (nodes_.size() > nodeLimit_ || tooDeep) {
    if (overflow_.empty()) {
      overflow_ = tooDeep ? NestedTooDeepMessage()
                          : std::string("document expands to too many nodes (excessive aliasing?)");
    }
    return add({YamlRef::Kind::Null, true, false, 0, 0});
  }
  switch (node.Type()) {
    case YAML::NodeType::Scalar: {
      return addOwned(node.Scalar(), node.Tag() == "?");
    }
    case YAML::NodeType::Map: {
      std::vector<uint32_t> kids;
      for (const auto& kv : node) {
        if (kv.first.IsScalar()) {
          kids.push_back(fromYamlCpp(kv.first, depth + 1));
        } else {
          kids.push_back(addOwned(YAML::Dump(kv.first), false));
        }
        kids.push_back(fromYamlCpp(kv.second, depth + 1));
      }
      auto first = static_cast<uint32_t>(kids_.size());
      kids_.insert(kids_.end(), kids.begin(), kids.end());
      return add({YamlRef::Kind::Map, false, false, first, static_cast<uint32_t>(kids.size() / 2)});
    }
    case YAML::NodeType::Sequence: {
      std::vector<uint32_t> kids;
      for (const auto& item : node) kids.push_back(fromYamlCpp(item, depth + 1));
      auto first = static_cast<uint32_t>(kids_.size());
      kids_.insert(kids_.end(), kids.begin(), kids.end());
      return add({YamlRef::Kind::Seq, false, false, first, static_cast<uint32_t>(kids.size())});
    }
    default: return add({YamlRef::Kind::Null, true, false, 0, 0});
  }
}

Result<YamlDoc> YamlDoc::ParseSlow(std::string_view text) {
  auto root = ParseYaml(text);
  if (!root) return Fail(root.error());
  YamlDoc doc;
  // Without aliases every node takes at least a byte or two of text; a copy far larger than
  // that comes from aliases multiplying a small document.
  doc.nodeLimit_ = 2 * text.size() + 1'000'000;
  try {
    doc.root_ = doc.fromYamlCpp(*root, 0);
  } catch (const YAML::Exception& e) {
    return Fail(e.what());
  }
  if (!doc.overflow_.empty()) return Fail(doc.overflow_);
  return doc;
}

Result<YamlDoc> YamlDoc::Parse(std::string_view text) {
  if (auto doc = ParseFast(text)) return std::move(*doc);
  return ParseSlow(text);
}

}  // namespace base
