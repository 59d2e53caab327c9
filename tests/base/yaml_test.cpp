#include "base/yaml.hpp"
#include "base/yaml_doc.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "support/yaml_tree.hpp"

namespace {

// Nesting far past the limit is refused by the parser itself, with the limit's message, and
// never exhausts the stack.
TEST(ParseYaml, RefusesHostileNestingWithAClearMessage) {
  struct Case {
    std::string name;
    std::string text;
  };
  const Case cases[] = {
      {"flow sequences", std::string(100000, '[')},
      {"closed flow sequences", std::string(600, '[') + std::string(600, ']')},
      {"flow maps",
       [] {
         std::string s;
         for (int i = 0; i < 50000; ++i) s += "{a: ";
         return s;
       }()},
      {"compact sequences",
       [] {
         std::string s;
         for (int i = 0; i < 50000; ++i) s += "- ";
         return s + "x\n";
       }()},
      {"indented maps",
       [] {
         std::string s;
         for (int i = 0; i < 5000; ++i) s += std::string(i, ' ') + "k:\n";
         return s;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = base::ParseYaml(c.text);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().Message(), "document nested deeper than 200 levels");
  }
}

// Depth is that of the parsed tree: brackets in plain text, quoted text, block scalars and
// comments are text however many there are, and real nesting counts wherever it hides.
TEST(YamlNesting, CountsTheTreeNotTheBrackets) {
  auto repeat = [](const std::string& line, int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
      s += std::string(line).replace(line.find('#'), 1, std::to_string(i));
    return s;
  };
  const std::string deep = std::string(300, '[') + std::string(300, ']');
  auto nested = [](int levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  struct Case {
    std::string name;
    std::string text;
    bool accepted;
  };
  const Case cases[] = {
      {"plain values", "metadata:\n" + repeat("  k#: a[\n", 205) + repeat("  m#: x{y\n", 205),
       true},
      {"plain over lines",
       "a: x\n" + repeat("  z# [ {\n", 300) + "b: [[c]]\n" + repeat("c#: w[ {\n", 300), true},
      {"a document that is one plain scalar", "  x\n" + repeat("[[{ #\n", 300), true},
      {"literal starting its line", "a:\n  |\n" + repeat("   [[{ #\n", 300) + "b: y\n", true},
      {"literal block", "script: |\n" + repeat("  [[{ #\n", 300) + "next: x\n", true},
      {"block scalar after an anchor", "a: &x |\n" + repeat("  [[{ #\n", 300) + "b: *x\n", true},
      {"block scalar after a tag", "a: !t |\n" + repeat("  [[{ #\n", 300), true},
      {"folded block in a list", "- a: >-\n" + repeat("    {[ #\n", 300) + "  b: c\n", true},
      {"quoted", repeat("q#: \"[[{{\"\n", 300) + repeat("s#: '[x''[{'\n", 300), true},
      {"quoted over lines", "a: \"one [[\n" + repeat("  [[ #\n", 300) + "  end\"\n", true},
      {"comments", repeat("# [[{{ #\nk#: v # [[[\n", 300), true},
      {"flow with text", "a: [it's, \"[[\", '{{', b]\n" + repeat("k#: [a, {b: c}]\n", 300), true},
      {"200 levels", nested(200), true},
      {"201 levels", nested(201), false},
      {"201 levels under a key", "a: " + nested(200) + "\n", false},
      {"after a quote in flow", "a: [it's, " + deep + "]\n", false},
      {"after a continued plain scalar", "a: x\n  more\nb: " + deep + "\n", false},
      {"after a block scalar", "- a: |\n    t\n  b: " + deep + "\n", false},
      {"after carriage returns", "a: b\r\nc: " + deep + "\r\n", false},
      {"after an anchor", "a: &x " + deep + "\n", false},
      {"an alias that contains itself", "a: &x [b, *x]\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = base::YamlDoc::Parse(c.text);
    if (c.accepted) {
      EXPECT_TRUE(got.has_value()) << got.error().Message();
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().Message(), "document nested deeper than 200 levels");
    }
  }
}

// Collections around the deepest node of `n`, `n` included.
int treeDepth(const base::YamlRef& n) {
  int deepest = 0;
  for (size_t i = 0; i < n.size(); ++i) {
    if (n.IsMap()) deepest = std::max({deepest, treeDepth(n.Key(i)), treeDepth(n.Value(i))});
    if (n.IsSequence()) deepest = std::max(deepest, treeDepth(n.Item(i)));
  }
  return n.IsMap() || n.IsSequence() ? deepest + 1 : 0;
}

// The bound at exactly its value, for each kind of collection and on both routes: a document
// nested kMaxYamlDepth levels deep loads (the fast reader takes what it reads at all, and
// yaml-cpp's route builds the same tree); one level more is handed over by the fast reader and
// refused by yaml-cpp's route with the limit's message.
TEST(YamlNesting, LimitHoldsAtExactlyItsValueOnBothRoutes) {
  auto pad = [](int n) { return std::string(static_cast<size_t>(n), ' '); };
  auto flow = [](int levels, const std::string& open, const std::string& close) {
    std::string s;
    for (int i = 0; i < levels; ++i) s += open;
    s += "x";
    for (int i = 0; i < levels; ++i) s += close;
    return s;
  };
  // `levels` block mappings, one inside the other, the innermost holding `last`.
  auto blockMaps = [&](int levels, const std::string& last) {
    std::string s;
    for (int i = 0; i < levels; ++i) s += pad(2 * i) + "k:" + (i + 1 < levels ? "\n" : last);
    return s;
  };
  struct Shape {
    std::string name;
    std::function<std::string(int)> make;
    bool fast = true;      // whether the fast reader takes it at the limit
    bool keyText = false;  // the innermost collection is a key, kept as text
  };
  const Shape shapes[] = {
      {"block mappings", [&](int n) { return blockMaps(n, " v\n"); }},
      {"block sequences",
       [&](int n) {
         std::string s;
         for (int i = 0; i < n; ++i) s += pad(2 * i) + (i + 1 < n ? "-\n" : "- x\n");
         return s;
       }},
      {"compact sequences", [&](int n) { return flow(n, "- ", "") + "\n"; }},
      {"sequences of mappings, lists flush with their keys",
       [&](int n) {
         std::string s;
         for (int i = 0; i < n / 2; ++i) {
           s += pad(2 * i) + "- k:" + (i + 1 < n / 2 ? "\n" : n % 2 ? " [x]\n" : " x\n");
         }
         return s;
       }},
      {"flow sequences", [&](int n) { return flow(n, "[", "]"); }},
      {"flow mappings", [&](int n) { return flow(n, "{k: ", "}"); }},
      {"flow inside block", [&](int n) { return blockMaps(n - 100, " " + flow(100, "[", "]")); }},
      {"a collection as the innermost key",
       [&](int n) {
         // n - 2 mappings, then one whose key is a list.
         return blockMaps(n - 2, "\n" + pad(2 * n - 4) + "? [x]\n" + pad(2 * n - 4) + ": v\n");
       },
       false, true},
  };
  const int limit = base::kMaxYamlDepth;
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    const std::string atLimit = shape.make(limit);
    auto slow = base::YamlDoc::ParseSlow(atLimit);
    ASSERT_TRUE(slow) << slow.error().Message();
    EXPECT_EQ(treeDepth(slow->Root()), shape.keyText ? limit - 1 : limit);
    auto fast = base::YamlDoc::ParseFast(atLimit);
    EXPECT_EQ(fast.has_value(), shape.fast);
    if (fast) {
      EXPECT_EQ(support::DumpYamlTree(fast->Root()), support::DumpYamlTree(slow->Root()));
    }

    const std::string past = shape.make(limit + 1);
    EXPECT_FALSE(base::YamlDoc::ParseFast(past).has_value());
    for (const auto& got : {base::YamlDoc::ParseSlow(past), base::YamlDoc::Parse(past)}) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().Message(), "document nested deeper than 200 levels");
    }
  }
}

TEST(ParseYaml, ReadsOrdinaryDocumentsAndReportsBadOnes) {
  auto ok = base::ParseYaml("a:\n  b: [1, {c: \"[[[\"}]\n  # [[[[\n  d: '{{'\n");
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ((*ok)["a"]["b"][1]["c"].as<std::string>(), "[[[");
  auto empty = base::ParseYaml("# only a comment\n");
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->IsNull());
  auto bad = base::ParseYaml("a: [1, 2\n");
  ASSERT_FALSE(bad.has_value());
  EXPECT_NE(bad.error().Message().find("yaml-cpp"), std::string::npos);
}

}  // namespace
