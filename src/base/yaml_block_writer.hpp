// The block-YAML writer behind both YAML outputs: kubeconfig files in kubectl's layout and
// `-o yaml` in the family's layout.
//
// Written by hand because yaml-cpp's emitter can give neither layout. kubectl's files keep list
// items flush with their key, sort user-defined keys in a natural order, quote in double quotes
// whatever YAML 1.1 reads as another type ("y", "on", "007", "2024-01-01"), use single quotes
// only for indicator characters, write multi-line text as "|-" literals and fold long text past
// column 80. The family indents every collection under a key to the next multiple of four
// columns and keeps record fields in declared order. Neither can be asked of yaml-cpp, and
// `-o yaml` streams its rows without building a node tree.
//
// The walk is a template over the caller's own tree (see YamlBlockWriter), so neither layer's
// tree is copied into another.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace base {

enum class YamlPolicy {
  // kubectl's kubeconfig layout (YAML 1.1): maps indented by two under their key, lists flush
  // with it; plain, single-quoted, double-quoted or "|" literal scalars, folded past column 80;
  // keys past 128 bytes or over several lines as explicit "? key" entries. Line feed printable,
  // characters past U+FFFF escaped (\UNNNNNNNN), U+2028 and U+2029 escaped by name (\L \P),
  // U+0085 as \x85 (yaml-cpp decodes \N to a byte that is not UTF-8, which the kubeconfig reader
  // refuses); a byte that is not UTF-8 stands for the character of its value.
  Kubectl,
  // The family's `-o yaml` layout: every collection under a key at the next multiple of four
  // columns; plain scalars where any reader reads them back as the same string, otherwise
  // double-quoted on one line. Characters past U+FFFF printable, U+2028 and U+2029 not; bytes
  // that are not UTF-8 written as U+FFFD.
  Family,
};

// Appends the string `text` as a scalar in the style `policy` chooses, after the key or dash
// (and its space) already on the current line. Kubectl: text folded past column 80 and "|"
// literal lines are indented by `indent`; a key (`isKey`) is never folded nor a literal.
void AppendYamlString(std::string& out, std::string_view text, YamlPolicy policy, int indent = 0,
                      bool isKey = false);

// Writes the tree of an adapter `Tree` in block style in `Tree::kPolicy`'s layout. `Tree`
// gives, for its `Node` type:
//   Shape shape(const Node&): Scalar for what goes on the key's or dash's line (scalars, null,
//     empty collections), Map or Seq for a non-empty collection, Text for lines laid out
//     already (only as the value of a key);
//   void scalar(std::string& out, const Node&, int indent): the Scalar form, as
//     AppendYamlString writes strings;
//   std::string_view text(const Node&): the lines of a Text node;
//   void entries(const Node&, F f), void items(const Node&, F f): calls f(key, value) for each
//     entry in the order written, f(item) for each item;
//   void step(): called after each list item (an output sink hands on what it has gathered).
enum class YamlShape { Scalar, Map, Seq, Text };

template <typename Tree>
class YamlBlockWriter {
 public:
  using Node = typename Tree::Node;
  static constexpr YamlPolicy kPolicy = Tree::kPolicy;

  YamlBlockWriter(std::string& out, Tree& tree) : out_(out), tree_(tree) {}

  // A whole document, ending in a newline.
  void Document(const Node& root) {
    if (tree_.shape(root) == YamlShape::Scalar) {
      tree_.scalar(out_, root, 0);
      endLine();
    } else {
      Collection(root, 0);
    }
  }

  // A non-empty mapping or list at `column`, its first line begun already (indented, or after
  // a dash).
  void Collection(const Node& node, int column) {
    bool first = true;
    const auto next = [&] {
      if (!first) out_.append(static_cast<std::size_t>(column), ' ');
      first = false;
    };
    if (tree_.shape(node) == YamlShape::Seq) {
      tree_.items(node, [&](const Node& item) {
        next();
        out_ += "- ";
        if (tree_.shape(item) == YamlShape::Scalar) {
          tree_.scalar(out_, item, column + 2);
          endLine();
        } else {
          Collection(item, column + 2);
        }
        tree_.step();
      });
    } else {
      tree_.entries(node, [&](std::string_view key, const Node& value) {
        next();
        Entry(key, value, column);
      });
    }
  }

  // `key: value` with the key at `column`, its line begun already.
  void Entry(std::string_view key, const Node& value, int column) {
    const YamlShape shape = tree_.shape(value);
    if (kPolicy == YamlPolicy::Kubectl &&
        (key.size() > kMaxSimpleKey || key.find('\n') != std::string_view::npos)) {
      // As kubectl does, a long or multi-line key is written as an explicit "? key" entry (a
      // reader takes at most 1,024 characters for a key before its ':').
      out_ += "? ";
      AppendYamlString(out_, key, kPolicy, column + 2);
      endLine();
      out_.append(static_cast<std::size_t>(column), ' ');
      out_ += ": ";
      if (shape == YamlShape::Map || shape == YamlShape::Seq) return Collection(value, column + 2);
      tree_.scalar(out_, value, column + 2);
      return endLine();
    }
    AppendYamlString(out_, key, kPolicy, column, true);
    if (shape == YamlShape::Scalar) {
      out_ += ": ";
      tree_.scalar(out_, value, column + 2);
      return endLine();
    }
    out_ += ":\n";
    if (shape == YamlShape::Text) {
      out_ += tree_.text(value);
      return;
    }
    // kubectl: mappings indented under their key, lists not; the family: both at the next
    // multiple of four columns.
    const int nested = kPolicy == YamlPolicy::Family ? (column / 4 + 1) * 4
                       : shape == YamlShape::Map     ? column + 2
                                                     : column;
    out_.append(static_cast<std::size_t>(nested), ' ');
    Collection(value, nested);
  }

 private:
  // Longest key written in the "key: value" form, in bytes (kubectl's limit).
  static constexpr std::size_t kMaxSimpleKey = 128;

  void endLine() {
    if (out_.empty() || out_.back() != '\n') out_ += '\n';
  }

  std::string& out_;
  Tree& tree_;
};

}  // namespace base
