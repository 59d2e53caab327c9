#include "base/yaml.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ParseYaml, BoundsHostileNestingBeforeParsing) {
  struct Case {
    std::string name;
    std::string text;
  };
  const Case cases[] = {
      {"flow sequences", std::string(100000, '[')},
      {"flow maps", [] {
         std::string s;
         for (int i = 0; i < 50000; ++i) s += "{a: ";
         return s;
       }()},
      {"compact sequences", [] {
         std::string s;
         for (int i = 0; i < 50000; ++i) s += "- ";
         return s + "x\n";
       }()},
      {"indented maps", [] {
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

// Brackets count only where they open a flow collection: in plain text, quoted text, block
// scalars and comments they are text, however many there are.
TEST(YamlNesting, CountsOnlyRealFlowCollections) {
  auto repeat = [](const std::string& line, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += std::string(line).replace(line.find('#'), 1, std::to_string(i));
    return s;
  };
  struct Case {
    std::string name;
    std::string text;
  };
  const Case cases[] = {
      {"plain values", "metadata:\n" + repeat("  k#: a[\n", 205) + repeat("  m#: x{y\n", 205)},
      {"plain over lines", "a: x\n" + repeat("  z# [ {\n", 300) + "b: [[c]]\n" + repeat("c#: w[ {\n", 300)},
      {"plain text continued on lines that start with brackets", "a: x\n" + repeat("  [[{ #\n", 300) + "b: y\n"},
      {"a document that is one plain scalar", "  x\n" + repeat("[[{ #\n", 300)},
      {"literal starting its line", "a:\n  |\n" + repeat("   [[{ #\n", 300) + "b: y\n"},
      {"literal block", "script: |\n" + repeat("  [[{ #\n", 300) + "next: x\n"},
      {"literal starting its line, text left of the indicator", "a:\n  |\n" + repeat(" [[{ #\n", 300)},
      {"literal after a value that started its own line", "a:\n  x, y]\nb: |+\n" + repeat("  k: [x, {d #\n", 300)},
      {"folded block in a list", "- a: >-\n" + repeat("    {[ #\n", 300) + "  b: c\n"},
      {"quoted", repeat("q#: \"[[{{\"\n", 300) + repeat("s#: '[x''[{'\n", 300)},
      {"quoted over lines", "a: \"one [[\n" + repeat("  [[ #\n", 300) + "  end\"\n"},
      {"comments", repeat("# [[{{ #\nk#: v # [[[\n", 300)},
      {"flow with text", "a: [it's, \"[[\", '{{', b]\n" + repeat("k#: [a, {b: c}]\n", 300)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(base::YamlNestingExceeds(c.text, base::kMaxYamlDepth));
    auto parsed = base::ParseYaml(c.text);
    EXPECT_TRUE(parsed.has_value()) << parsed.error().Message();
  }
}

// Deep nesting behind text that looks like a quote, a comment or a block scalar to a
// careless scan is still counted.
TEST(YamlNesting, FindsNestingBehindLookAlikes) {
  const std::string deep(300, '[');
  const std::string cases[] = {
      "a: [it's, " + deep + "\n",           // a quote inside a plain scalar in flow
      "a: [x 'y, " + deep + "'\n",          // ...after a space
      "a: [:'" + deep + "'\n",             // ...after a colon
      "a: x\n  'y: " + deep + "'\n",       // a quote in a continued plain scalar
      "a: x\n  more\nb: " + deep + "\n",   // the line after a continued plain scalar
      "- x\n  more\n- " + deep + "\n",      // ...in a list
      "- a: |\n  b: " + deep + "\n",       // a line outside the block scalar
      "a: b\r" + deep + "\r",              // carriage returns end lines
      "\xEF\xBB\xBF" + deep,               // after a byte-order mark
      "a: &x" + deep + "\n",               // an anchor ends at a bracket
      "a: [x, # ]\n" + deep + "\n",        // a comment inside a flow collection
      "\xFF\xFE" + deep,                    // not UTF-8: every bracket counts
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text.substr(0, 20));
    EXPECT_TRUE(base::YamlNestingExceeds(text, base::kMaxYamlDepth));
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
