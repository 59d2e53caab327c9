// The generic half of decoding a configuration tree: strings, lists, mappings, records and
// free-form metadata, over either node adapter of yaml_nodes.hpp.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/base64.hpp"
#include "base/error.hpp"
#include "base/yaml.hpp"
#include "runtime/config/metadata_value.hpp"
#include "runtime/config/scalar_text.hpp"
#include "runtime/config/timestamp.hpp"
#include "runtime/config/yaml_nodes.hpp"

namespace runtime::internal {

// Where a value sits in the document ("contexts[0].globalOpts.auth"), kept as a chain of
// references to the callers' frames and made into text only for an error message.
class KeyPath {
 public:
  KeyPath() = default;
  // The value of mapping key `key` below this one (the view must outlive the result).
  KeyPath Key(std::string_view key) const { return KeyPath(this, key, kNoIndex); }
  // Item `index` of the sequence at this path.
  KeyPath Index(size_t index) const { return KeyPath(this, {}, index); }
  std::string Text() const {
    if (parent_ == nullptr) return "";
    std::string parent = parent_->Text();
    if (index_ != kNoIndex) return parent + "[" + std::to_string(index_) + "]";
    return parent.empty() ? std::string(key_) : parent + "." + std::string(key_);
  }

 private:
  static constexpr size_t kNoIndex = static_cast<size_t>(-1);
  KeyPath(const KeyPath* parent, std::string_view key, size_t index)
      : parent_(parent), key_(key), index_(index) {}
  const KeyPath* parent_ = nullptr;
  std::string_view key_;
  size_t index_ = kNoIndex;
};

// What the decoded configuration may take in memory. Aliases let a small document stand for a
// huge or endlessly deep tree, each use copying what it names; a file under the size cap can
// still list millions of entries. The decoder counts what it builds in bytes (every visited
// node, every copied text, every list's items) and stops at this bound, before allocating.
inline constexpr std::size_t kMaxDecodedBytes = std::size_t{256} << 20;
// What visiting one node counts (its share of the containers that hold it).
inline constexpr std::size_t kNodeBytes = 32;

template <typename N>
class Decoder {
 public:
  // "line L, column C: <path>: <what>" (the position when the tree knows it).
  base::Error Fail(const N& node, const KeyPath& path, const std::string& what) const {
    std::string text = path.Text();
    return base::Error(node.Where() + (text.empty() ? "" : text + ": ") + what);
  }

  // Counts `bytes` more of decoded data; fails at `node` past kMaxDecodedBytes.
  base::Error Charge(const N& node, const KeyPath& path, std::size_t bytes) {
    if (bytes > kMaxDecodedBytes - bytes_) return OverLimit(node, path);
    bytes_ += bytes;
    return {};
  }
  // The error of a document past kMaxDecodedBytes at `node`.
  base::Error OverLimit(const N& node, const KeyPath& path) {
    bytes_ = kMaxDecodedBytes;
    return Fail(node, path,
                "the decoded configuration would take more than " +
                    std::to_string(kMaxDecodedBytes >> 20) +
                    " MiB (the limit of the configuration decode; every alias counts in full)");
  }

  // Counts a node and checks its metadata nesting.
  base::Error Visit(const N& node, const KeyPath& path, int depth) {
    if (auto err = Charge(node, path, kNodeBytes)) return err;
    if (depth > base::kMaxYamlDepth) {
      return Fail(node, path,
                  "nested deeper than " + std::to_string(base::kMaxYamlDepth) + " levels");
    }
    return {};
  }

  // A scalar's text; null gives "".
  base::Error String(const N& node, const KeyPath& path, std::string& out) {
    if (auto err = Visit(node, path, 0)) return err;
    NodeKind kind = node.Kind();
    if (kind == NodeKind::kNull) {
      out.clear();
      return {};
    }
    if (kind != NodeKind::kScalar)
      return Fail(node, path, "expected a string, found " + kindName(kind));
    if (auto err = Charge(node, path, node.Text().size())) return err;
    out.assign(node.Text());
    return {};
  }

  // A string, base64-decoded when tagged !!binary.
  base::Error Bytes(const N& node, const KeyPath& path, std::string& out) {
    if (auto err = String(node, path, out)) return err;
    if (node.Kind() == NodeKind::kScalar && node.Binary()) {
      auto decoded = base::DecodeBase64(out, base::Base64Input::Lenient);
      if (!decoded) return Fail(node, path, "malformed base64 in !!binary value");
      out = std::move(*decoded);
    }
    return {};
  }

  // RFC 3339 text; null or "" leaves the time absent.
  base::Error Time(const N& node, const KeyPath& path, std::optional<Timestamp>& out) {
    std::string text;
    if (auto err = String(node, path, text)) return err;
    if (text.empty()) {
      out.reset();
      return {};
    }
    auto parsed = ParseRfc3339(text);
    if (!parsed) return Fail(node, path, parsed.error().Message());
    out = *parsed;
    return {};
  }

  base::Error StringList(const N& node, const KeyPath& path, std::vector<std::string>& out) {
    return List(
        node, path,
        [&](const N& item, const KeyPath& itemPath) {
          return String(item, itemPath, out.emplace_back());
        },
        out);
  }

  // Clears `out`, then calls `item(node, path)` for each item of a sequence; null gives none.
  template <typename T, typename Item>
  base::Error List(const N& node, const KeyPath& path, const Item& item, std::vector<T>& out) {
    out.clear();
    if (auto err = Visit(node, path, 0)) return err;
    NodeKind kind = node.Kind();
    if (kind == NodeKind::kNull) return {};
    if (kind != NodeKind::kSequence)
      return Fail(node, path, "expected a sequence, found " + kindName(kind));
    // All items at once, before any is made: a long list is refused without growing `out`.
    const std::size_t items = node.Size();
    if (items > kMaxDecodedBytes / sizeof(T)) return OverLimit(node, path);
    if (auto err = Charge(node, path, items * sizeof(T))) return err;
    out.reserve(items);
    size_t index = 0;
    return node.EachItem([&](const N& entry) { return item(entry, path.Index(index++)); });
  }

  // Calls `field(key, value, keyPath)` for each entry of a mapping; null gives no entries.
  // `present` tells whether the node was a mapping at all.
  template <typename Field>
  base::Error Mapping(const N& node, const KeyPath& path, const Field& field,
                      bool* present = nullptr) {
    if (present) *present = false;
    if (auto err = Visit(node, path, 0)) return err;
    NodeKind kind = node.Kind();
    if (kind == NodeKind::kNull) return {};
    if (kind != NodeKind::kMap)
      return Fail(node, path, "expected a mapping, found " + kindName(kind));
    if (present) *present = true;
    return node.EachEntry(
        [&](const N& key, const N& value) { return Entry(key, value, path, field); });
  }

  // One entry of a mapping at `path`: the key must be a scalar.
  template <typename Field>
  base::Error Entry(const N& key, const N& value, const KeyPath& path, const Field& field) {
    if (key.Kind() != NodeKind::kScalar) {
      return Fail(key, path, "mapping key must be a scalar, found " + kindName(key.Kind()));
    }
    std::string_view text = key.Text();
    return field(text, value, path.Key(text));
  }

  // A mapping of strings; null leaves `out` absent.
  base::Error StringMap(const N& node, const KeyPath& path,
                        std::optional<std::map<std::string, std::string>>& out) {
    std::map<std::string, std::string> values;
    bool present = false;
    auto err = Mapping(
        node, path,
        [&](std::string_view key, const N& value, const KeyPath& keyPath) {
          if (auto err = Charge(value, keyPath, key.size())) return err;
          return String(value, keyPath, values[std::string(key)]);
        },
        &present);
    if (err) return err;
    if (present) {
      out = std::move(values);
    } else {
      out.reset();
    }
    return {};
  }

  // Any value, keeping its YAML kind.
  base::Error Metadata(const N& node, const KeyPath& path, int depth, MetadataValue& out) {
    if (auto err = Visit(node, path, depth)) return err;
    switch (node.Kind()) {
      case NodeKind::kNull: out = MetadataValue(); return {};
      case NodeKind::kScalar:
        if (auto err = Charge(node, path, node.Text().size())) return err;
        out = node.Resolvable() ? resolvePlainScalar(node.Text())
                                : MetadataValue(std::string(node.Text()));
        return {};
      case NodeKind::kSequence: {
        MetadataValue::List list;
        const std::size_t items = node.Size();
        if (items > kMaxDecodedBytes / sizeof(MetadataValue)) return OverLimit(node, path);
        if (auto err = Charge(node, path, items * sizeof(MetadataValue))) return err;
        list.reserve(items);
        size_t index = 0;
        auto err = node.EachItem([&](const N& item) {
          return Metadata(item, path.Index(index++), depth + 1, list.emplace_back());
        });
        if (err) return err;
        out = MetadataValue(std::move(list));
        return {};
      }
      case NodeKind::kMap: break;
    }
    MetadataValue::Map map;
    auto err = Mapping(node, path, [&](std::string_view key, const N& value, const KeyPath& at) {
      // A map entry: the key's text and its tree node.
      if (auto err = Charge(node, at, key.size() + sizeof(MetadataValue) + kNodeBytes)) return err;
      return Metadata(value, at, depth + 1, map[std::string(key)]);
    });
    if (err) return err;
    out = MetadataValue(std::move(map));
    return {};
  }

  // A record: null leaves it absent; a mapping fills it through `fields(record, key, value,
  // path)`.
  template <typename T, typename Fields>
  base::Error Record(const N& node, const KeyPath& path, std::optional<T>& out,
                     const Fields& fields) {
    T record{};
    bool present = false;
    auto err = Mapping(
        node, path,
        [&](std::string_view key, const N& value, const KeyPath& keyPath) {
          return fields(record, key, value, keyPath);
        },
        &present);
    if (err) return err;
    if (present) {
      out = std::move(record);
    } else {
      out.reset();
    }
    return {};
  }

 private:
  static std::string kindName(NodeKind kind) {
    switch (kind) {
      case NodeKind::kScalar: return "a scalar";
      case NodeKind::kSequence: return "a sequence";
      case NodeKind::kMap: return "a mapping";
      default: return "null";
    }
  }

  std::size_t bytes_ = 0;
};

}  // namespace runtime::internal
