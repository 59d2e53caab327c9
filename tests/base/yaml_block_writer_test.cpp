#include "base/yaml_block_writer.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/yaml_doc.hpp"
#include "support/yaml_edge_strings.hpp"
#include "support/yaml_tree.hpp"

namespace {

// A small tree of our own: a node with entries is a mapping, one with items a list, else text.
struct Node {
  std::string text = {};
  std::vector<std::pair<std::string, Node>> entries = {};
  std::vector<Node> items = {};
};

template <base::YamlPolicy P>
struct TestTree {
  using Node = ::Node;
  static constexpr base::YamlPolicy kPolicy = P;
  base::YamlShape shape(const Node& n) {
    return !n.entries.empty() ? base::YamlShape::Map
           : !n.items.empty() ? base::YamlShape::Seq
                              : base::YamlShape::Scalar;
  }
  void scalar(std::string& out, const Node& n, int indent) {
    base::AppendYamlString(out, n.text, P, indent);
  }
  std::string_view text(const Node&) { return {}; }
  template <typename F>
  void entries(const Node& n, F f) {
    for (const auto& [key, value] : n.entries) f(key, value);
  }
  template <typename F>
  void items(const Node& n, F f) {
    for (const Node& item : n.items) f(item);
  }
  void step() { ++steps; }
  int steps = 0;
};

template <base::YamlPolicy P>
std::string write(const Node& root, int* steps = nullptr) {
  std::string out;
  TestTree<P> tree;
  base::YamlBlockWriter(out, tree).Document(root);
  if (steps) *steps = tree.steps;
  return out;
}

// One tree in both layouts: the walk is shared, so each rule of one layout must stay out of the
// other (indentation under keys, explicit keys, folding, literals, escapes).
TEST(YamlBlockWriter, EachPolicyKeepsItsOwnLayout) {
  const std::string longKey(130, 'k');
  const std::string words =
      "one two three four five six seven eight nine ten eleven twelve thirteen";
  const Node root{
      .entries = {
          {"list",
           Node{.items = {Node{"a"},
                          Node{.entries = {{"b", Node{"c"}}, {"d", Node{.items = {Node{"e"}}}}}}}}},
          {"map", Node{.entries = {{"x", Node{"yes"}}}}},
          {longKey, Node{"v"}},
          {"long", Node{words + ": " + words}},
          {"multi", Node{"x\ny"}},
          {"odd", Node{"\xC2\x85\xF0\x9F\x98\x80 bad\x9F"}},
      }};
  const auto expect = [&](std::string text) {
    text.replace(text.find("<key>"), 5, longKey);
    return text;
  };
  int steps = 0;
  EXPECT_EQ(write<base::YamlPolicy::Kubectl>(root, &steps), expect(R"(list:
- a
- b: c
  d:
  - e
map:
  x: "yes"
? <key>
: v
long: 'one two three four five six seven eight nine ten eleven twelve thirteen: one
  two three four five six seven eight nine ten eleven twelve thirteen'
multi: |-
  x
  y
)") + "odd: \"\\x85\\U0001F600 bad\\x9F\"\n");
  EXPECT_EQ(steps, 3);  // after every list item, nested ones too
  EXPECT_EQ(write<base::YamlPolicy::Family>(root), expect(R"(list:
    - a
    - b: c
      d:
        - e
map:
    x: "yes"
<key>: v
long: "one two three four five six seven eight nine ten eleven twelve thirteen: one two three four five six seven eight nine ten eleven twelve thirteen"
multi: "x\ny"
)") + "odd: \"\\x85\xF0\x9F\x98\x80 bad\xEF\xBF\xBD\"\n");
}

// Each edge string as a value, a key and a list item, in both layouts: both routes of our
// reader get it back as the same string (the quick path for plain text must refuse it
// wherever plain text would read back differently).
template <base::YamlPolicy P>
void expectEdgeStringsReadBack() {
  for (const std::string& s : support::YamlEdgeStrings()) {
    SCOPED_TRACE(testing::PrintToString(s));
    const Node root{.entries = {{"value", Node{s}},
                                {s, Node{"key"}},
                                {"list", Node{.items = {Node{s}, Node{"end"}}}},
                                {"nested", Node{.entries = {{"deeper", Node{s}}}}}}};
    const std::string text = write<P>(root);
    SCOPED_TRACE(text);
    std::optional<base::YamlDoc> fast = base::YamlDoc::ParseFast(text);
    auto slow = base::YamlDoc::ParseSlow(text);
    ASSERT_TRUE(slow) << slow.error().Message();
    for (const base::YamlDoc* doc : {fast ? &*fast : nullptr, &*slow}) {
      if (doc == nullptr) continue;
      const base::YamlRef top = doc->Root();
      ASSERT_TRUE(top.IsMap());
      ASSERT_EQ(top.size(), 4u);
      EXPECT_TRUE(support::ReadsAsString(top.Get("value"), s));
      EXPECT_TRUE(support::ReadsAsString(top.Key(1), s));
      EXPECT_TRUE(support::ReadsAsString(top.Value(1), "key"));
      EXPECT_TRUE(support::ReadsAsString(top.Get("list").Item(0), s));
      EXPECT_TRUE(support::ReadsAsString(top.Get("list").Item(1), "end"));
      EXPECT_TRUE(support::ReadsAsString(top.Get("nested").Get("deeper"), s));
    }
  }
}

TEST(YamlBlockWriter, KubectlLayoutReadsBackEveryEdgeString) {
  expectEdgeStringsReadBack<base::YamlPolicy::Kubectl>();
}

TEST(YamlBlockWriter, FamilyLayoutReadsBackEveryEdgeString) {
  expectEdgeStringsReadBack<base::YamlPolicy::Family>();
}

}  // namespace
