#include "base/yaml_block_writer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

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

}  // namespace
