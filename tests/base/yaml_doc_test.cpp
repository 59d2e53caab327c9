// The fast YAML path must build exactly the tree yaml-cpp builds, and hand over what it
// does not handle.
#include "base/yaml_doc.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "support/yaml_tree.hpp"

namespace {

using base::YamlDoc;

using support::DumpYamlTree;
using support::ExpectSameYamlTree;

TEST(YamlDoc, FastPathMatchesYamlCpp) {
  const std::string cases[] = {
      "",
      "# only a comment\n",
      "---\na: b\n",
      "a: b\nc:\nd: null\ne: ~\nf: ''\ng: \"\"\n",
      "list:\n- a\n- b\nafter: x\n",
      "list:\n  - a\n  -   b\n",
      "- - a\n  - b\n- c:\n    d: e\n  f: g\n-\n- ''\n",
      "k: it's\nq: 'it''s'\nd: \"tab\\tnew\\nline \\\"q\\\" \\\\ \\x41\\u00e9\\U0001F600\"\n",
      "e: \"\\0\\a\\b\\t\\n\\v\\f\\r\\e\\ \\\"\\/\\\\\\x80\\xe9\\L\\P\"\n",
      "a: first line\n  continued here\n    and here # comment\nb: 1\n",
      "a: |-\n  one\n\n  two\nb: |\n  x\nc: |+\n  y\n\nd: x\n",
      "- |-\n  in a list\n- plain\n",
      "a: {}\nb: []\nc: x#y\nd: x # c\n\"quoted key\": 1\n'single': 2\n",
      "url: https://h:6443/p?q=1#f\nt: 2024-01-01\nn: 007\nb: yes\n",
      "deep:\n  deeper:\n    deepest:\n    - x\n  back: y\ntop: z\n",
      "a: b\n\n\n# between\nc: d\n",
      // One-line flow collections.
      "a: [1, 2]\n",
      "{\"a\": 1}",
      "[a, b, c]",
      "a: [ x ,y,  z  ]\nb: [ ]\nc: { }\n",
      "a: {k: v, u: https://h:1/p, n: ~, e: null, q: 'it''s', d: \"\\u00e9\"}  # c\n",
      "- [a, [b, [c]], {k: [v]}]\n- {x: {y: z}}\n",
      "a: [hello world, -1, -x, .inf, 0x10, 1e3, a:b, x&y, x*y]\n",
      "a:\n  [x, y]\nb:\n- {n: 1}\n- [2]\n",
      "a: {k : v, 'q k': \"w\"}\n",
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    ExpectSameYamlTree(text);
  }
}

TEST(YamlDoc, OtherFeaturesGoToYamlCpp) {
  const std::string cases[] = {
      "a: &x 1\nb: *x\n",
      "a: !!str 1\n",
      "a: >\n  folded\n",
      "a: |2\n   x\n",
      "a: \"multi\n  line\"\n",
      "a: b\n---\nc: d\n",
      "a:\tb\n",
      "a: b\r\n",
      "? complex\n: key\n",
      "a: b: c\n",
      "%YAML 1.1\n---\na: b\n",
      // Flow collections past the one-line subset.
      "a: [1,\n  2]\n",
      "a: [1, ]\n",
      "a: [1, , 2]\n",
      "a: [k: v]\n",
      "a: {k}\n",
      "a: {k: }\n",
      "a: {k:v}\n",
      "a: {[k]: v}\n",
      "a: [x # c\n  ]\n",
      "a: [x] y\n",
      "a: [?x]\n",
      "a: [&x 1]\n",
      "a: [-, x]\n",
      "a: {\"k\":1}\n",
      "a: [it's]\n",
      "a: [x]\n  b\n",
      // Forms where yaml-cpp builds something other than what a line-by-line reading suggests.
      "a: \"\\N\"\n",
      "a: \"\\_\"\n",
      "a: \"\\ud800\"\n",
      "a: \"\\U00110000\"\n",
      // Escapes with too few or bad hex digits: yaml-cpp's error.
      "a: \"\\xZZ\"\n",
      "a: \"\\x4\"\n",
      "a: \"\\u12\"\n",
      "a: \"\\U0001F60\"\n",
      "a: \"\\u+123\"\n",
      "- :\n",
      "a: {~: x}\n",
      "x # c\n  more\n",
      "a: b\n- c: d\n",
      " |\nk: v\n",
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(YamlDoc::ParseFast(text).has_value());
  }
  // ...and still load through it.
  auto doc = YamlDoc::Parse("a: &x [1, 2]\nb: *x\n");
  ASSERT_TRUE(doc);
  EXPECT_EQ(DumpYamlTree(doc->Root()), "{P(a):[P(1),P(2),],P(b):[P(1),P(2),],}");
}

// A block literal at the end of the input: the last line break, if any, decides what the
// chomping keeps.
TEST(YamlDoc, LiteralAtTheEndOfTheInput) {
  const std::string cases[] = {
      "token: |\n  tok-alice-123", "token: |\n  tok-alice-123\n",
      "token: |\n  a\n\n  b",      "token: |-\n  tok",
      "token: |+\n  tok",          "token: |+\n  tok\n",
      "token: |+\n  tok\n\n",      "token: |+\n  tok\n  ",
      "token: |\n  tok\n\n",       "- |\n  a\n  b",
      "a:\n  b: |\n    x",         "token: |+\n  tok\n\n  ",
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    ExpectSameYamlTree(text);
  }
  auto doc = YamlDoc::Parse("token: |\n  tok-alice-123");
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->Root().Get("token").Text(), "tok-alice-123");
}

// Input the fast reader cannot read as yaml-cpp does goes to yaml-cpp, so that both routes
// give the same tree or the same error: control bytes (yaml-cpp ends its input at 0x04),
// byte-order marks (it reads UTF-16 and UTF-32 too) and implicit keys past the 1,024
// characters it allows.
TEST(YamlDoc, HandsOverWhatOnlyYamlCppReads) {
  using namespace std::string_literals;
  const std::string longKey(1100, 'k');
  const std::string cases[] = {
      "a: b\0c\n"s,
      "\0a\0:\0 \0b\0\n"s,
      "a: b\x04\nc: d\n",
      "a: x\x01y\n",
      "a: x\x7Fy\n",
      "a: \"x\x1Fy\"\n",
      "\xEF\xBB\xBF"
      "a: b\n",
      "\xFF\xFE"
      "a\0:\0 \0b\0\n\0"s,
      "\xFE\xFF"
      "\0a\0:\0 \0b\0\n"s,
      longKey + ": v\n",
      "'" + longKey + "': v\n",
      "{" + longKey + ": v}\n",
      "a: {\"" + longKey + "\": v}\n",
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text.substr(0, 24));
    EXPECT_FALSE(YamlDoc::ParseFast(text).has_value());
    auto whole = YamlDoc::Parse(text);
    auto slow = YamlDoc::ParseSlow(text);
    ASSERT_EQ(whole.has_value(), slow.has_value());
    if (whole) {
      EXPECT_EQ(DumpYamlTree(whole->Root()), DumpYamlTree(slow->Root()));
    } else {
      EXPECT_EQ(whole.error(), slow.error());
    }
  }
  // Keys just under the bound stay on the fast path.
  ExpectSameYamlTree(std::string(900, 'k') + ": v\nk: {" + std::string(900, 'q') + ": w}\n");
}

// The fast reader takes implicit keys of up to 1,000 bytes (quotes included) and hands longer
// ones to yaml-cpp; both routes read them alike.
TEST(YamlDoc, KeyLengthBoundAtExactlyItsValue) {
  const auto k = [](size_t n) { return std::string(n, 'k'); };
  struct Case {
    std::string name;
    std::string (*make)(const std::string& key);
    size_t quotes;  // bytes of the key's form besides its text
  };
  const Case cases[] = {
      {"block key", [](const std::string& key) { return key + ": v\n"; }, 0},
      {"quoted block key", [](const std::string& key) { return "'" + key + "': v\n"; }, 2},
      {"flow key", [](const std::string& key) { return "a: {" + key + ": v}\n"; }, 0},
      {"quoted flow key", [](const std::string& key) { return "a: {\"" + key + "\": v}\n"; }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectSameYamlTree(c.make(k(1000 - c.quotes)));
    const std::string past = c.make(k(1001 - c.quotes));
    EXPECT_FALSE(YamlDoc::ParseFast(past).has_value());
    auto slow = YamlDoc::ParseSlow(past);
    ASSERT_TRUE(slow) << slow.error().Message();
    EXPECT_NE(DumpYamlTree(slow->Root()).find(k(1001 - c.quotes)), std::string::npos);
  }
}

// Of a key given twice, the last is the one a lookup finds.
TEST(YamlDoc, LookupFindsTheLastOfRepeatedKeys) {
  for (const std::string text :
       {"a: 1\nb: 2\na: 3\n", "{a: 1, b: 2, a: 3}", "a: &x 1\nb: 2\na: 3\n"}) {
    SCOPED_TRACE(text);
    auto doc = YamlDoc::Parse(text);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->Root().Get("a").Text(), "3");
    EXPECT_EQ(doc->Root().size(), 3u);
  }
}

// Of repeated keys only the last counts, in document order, for mappings of every size (those
// of up to 16 entries and larger ones are handled apart).
TEST(YamlDoc, LastOfEachKeyKeepsTheLastOfRepeatedKeysInOrder) {
  for (int size : {1, 15, 16, 17, 40}) {
    std::string text;
    std::vector<size_t> want;
    for (int i = 0; i < size; ++i) {
      // Every third key repeats the one before it: only the later of the two counts.
      const int key = i % 3 == 2 ? i - 1 : i;
      text += "k" + std::to_string(key) + ": " + std::to_string(i) + "\n";
    }
    for (int i = 0; i < size; ++i) {
      if (!(i % 3 == 1 && i + 1 < size)) want.push_back(static_cast<size_t>(i));
    }
    SCOPED_TRACE(size);
    auto doc = YamlDoc::Parse(text);
    ASSERT_TRUE(doc);
    const auto kept = doc->Root().LastOfEachKey();
    EXPECT_EQ(std::vector<size_t>(kept.begin(), kept.end()), want);
    EXPECT_EQ(kept.size(), want.size());
  }
}

// Aliases let a few lines stand for a tree too large or too deep to copy: an error, promptly.
TEST(YamlDoc, AliasesCannotBlowUpTheCopy) {
  std::string wide = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  for (int i = 1; i <= 9; ++i) {
    std::string prev = "*a" + std::to_string(i - 1);
    wide += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [";
    for (int k = 0; k < 10; ++k) wide += (k ? ", " : "") + prev;
    wide += "]\n";
  }
  auto got = YamlDoc::Parse(wide);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Message(), "document expands to too many nodes (excessive aliasing?)");

  std::string deep = "a0: &a0 [x]\n";
  for (int i = 1; i <= 300; ++i) {
    deep += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [*a" + std::to_string(i - 1) +
            "]\n";
  }
  got = YamlDoc::Parse(deep);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Message(), "document nested deeper than 200 levels");
  // A few levels of sharing are ordinary YAML.
  ASSERT_TRUE(YamlDoc::Parse("a: &a [x]\nb: &b [*a, *a]\nc: [*b, *b]\n"));
}

// The copy's bounds at exactly their values: it refuses a node met when it already holds more
// than 2 nodes a byte of the document plus 1,000,000, and a scalar that would take the text it
// holds past 2 bytes a byte of the document plus 64 MiB. In each pair of documents below, both
// of one length, the second holds one node (one byte of text) more when its last scalar is met.
TEST(YamlDoc, AliasBoundsAtExactlyTheirValues) {
  // A list: a flow list of 999 scalars under an anchor, 1,020 aliases of it, a flow list of
  // `tail` scalars and a comment of `pad` bytes. Its last scalar is met with every node copied
  // but itself, its list and the root.
  const auto nodes = [](int tail, size_t pad) {
    std::string s = "- &a [x";
    for (int i = 1; i < 999; ++i) s += ", x";
    s += "]\n";
    for (int i = 0; i < 1020; ++i) s += "- *a\n";
    s += "- [x";
    for (int i = 1; i < tail; ++i) s += ", x";
    return s + "]\n#" + std::string(pad, 'p') + "\n";
  };
  // Nodes held when the last scalar is met, less the limit (each byte of comment lowers it by 2).
  const auto nodesOver = [&](int tail, size_t pad) {
    const long held = 1021 * 1000 + tail - 1;
    return held - static_cast<long>(2 * nodes(tail, pad).size() + 1'000'000);
  };
  const int tail = nodesOver(1, 0) % 2 == 0 ? 1 : 2;
  ASSERT_GE(nodesOver(tail, 0), 6);
  const size_t pad = static_cast<size_t>(nodesOver(tail, 0) / 2);
  ASSERT_EQ(nodesOver(tail, pad), 0);
  ASSERT_EQ(nodesOver(tail + 1, pad - 3), 1);  // one more scalar, three bytes less comment

  // A list: a 256 KiB scalar under an anchor, 260 aliases of it, a scalar of `last` bytes and a
  // comment of `pad` bytes. The last scalar is met with all the others copied.
  const size_t big = 256 << 10;
  const auto text = [&](size_t last, size_t pad) {
    std::string s = "- &s " + std::string(big, 's') + "\n";
    for (int i = 0; i < 260; ++i) s += "- *s\n";
    return s + "- " + std::string(last, 't') + "\n#" + std::string(pad, 'p') + "\n";
  };
  // Text held with the last scalar, less the limit.
  const auto textOver = [&](size_t last, size_t pad) {
    const long held = static_cast<long>(261 * big + last);
    return held - static_cast<long>(2 * text(last, pad).size() + (std::size_t{64} << 20));
  };
  ASSERT_GE(textOver(0, 0), 2);
  const size_t last = static_cast<size_t>(textOver(0, 0)) - 2;
  ASSERT_EQ(textOver(last, 1), 0);
  ASSERT_EQ(textOver(last + 1, 0), 1);  // one more byte of text, one less of comment

  struct Case {
    std::string name, at, past, error;
  };
  const Case cases[] = {
      {"nodes", nodes(tail, pad), nodes(tail + 1, pad - 3),
       "document expands to too many nodes (excessive aliasing?)"},
      {"text", text(last, 1), text(last + 1, 0),
       "document expands to too much text (excessive aliasing?)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.at.size(), c.past.size());
    auto at = YamlDoc::Parse(c.at);
    EXPECT_TRUE(at) << at.error().Message();
    auto past = YamlDoc::Parse(c.past);
    ASSERT_FALSE(past);
    EXPECT_EQ(past.error().Message(), c.error);
  }
}

// Random documents mixing block and flow forms with awkward scalars: whenever the fast path
// accepts one, yaml-cpp must accept it too and build the same tree.
TEST(YamlDoc, RandomDocumentsMatchYamlCpp) {
  const std::string scalars[] = {
      "a",     "b c",  "~",      "null",    "",       "'q'", "''",      "'it''s'", "\"d\\tq\"",
      "-1",    "-x",   "1e3",    "0x10",    ".inf",   "a:b", "h://x:1", "x#y",     "x # c",
      "true",  "\"\"", "a-b",    "- a",     ":",      "a,b", "[]",      "{}",      "é",
      "a b:c", "x: y", "'a' b",  "\"a\" x", "a  b",   "@x",  "x@",      "%",       "-.5",
      "-",     "?",    "? x",    "a?b",     "!x",     "x!",  "a:",      "'a':b",   "\"\\u00e9\"",
      "x]",    "x}",   "\"a:\"", "a'b",     "a\"b",   "|",   ">",       "&a",      "*a",
      "a&b",   "#",    "a #b",   "a#",      "{a: b}", "[a]", "null:",   "~: x",
  };
  std::mt19937 rng(12345);
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  auto anyScalar = [&] { return scalars[pick(std::size(scalars))]; };
  std::function<std::string(int)> flow = [&](int depth) -> std::string {
    size_t kind = depth > 2 ? 2 : pick(3);
    if (kind == 2) return anyScalar();
    std::string s = kind == 0 ? "[" : "{";
    for (size_t i = 0, n = pick(4); i < n; ++i) {
      if (i) s += pick(4) == 0 ? "," : ", ";
      if (kind == 1) s += anyScalar() + (pick(5) == 0 ? ":" : ": ");
      s += flow(depth + 1);
    }
    return s + (kind == 0 ? "]" : "}");
  };
  std::function<std::string(int, int)> block = [&](int indent, int depth) -> std::string {
    std::string pad(static_cast<size_t>(indent), ' ');
    std::string s;
    bool seq = pick(2) == 0;
    for (size_t i = 0, n = 1 + pick(3); i < n; ++i) {
      s += pad + (seq ? "- " : (pick(4) == 0 ? anyScalar() : "k" + std::to_string(i)) + ":");
      switch (pick(8)) {
        case 0:  // plain text over two lines
          s += " " + anyScalar() + "\n" + pad + std::string(1 + pick(3), ' ') + anyScalar() + "\n";
          break;
        case 1:  // a literal
          s += std::string(" |") + (pick(2) ? "-" : "") + "\n" + pad + "  " + anyScalar() + "\n" +
               (pick(2) ? "\n" : "") + pad + "   " + anyScalar() + "\n";
          break;
        case 2:  // a comment where the value would be
          s += "\n" + pad + "# c\n" + (pick(2) ? "\n" : "");
          break;
        case 3:  // a list flush with its key
          s += "\n" + pad + "- " + anyScalar() + "\n";
          break;
        default:
          if (depth < 3 && pick(3) == 0) {
            s += "\n" + block(indent + 2, depth + 1);
          } else {
            s += (seq ? "" : " ") + flow(0) + "\n";
          }
      }
    }
    return s;
  };
  int accepted = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text = block(0, 0);
    auto fast = YamlDoc::ParseFast(text);
    if (!fast) continue;
    ++accepted;
    auto slow = YamlDoc::ParseSlow(text);
    ASSERT_TRUE(slow) << text << "\n" << slow.error().Message();
    ASSERT_EQ(DumpYamlTree(fast->Root()), DumpYamlTree(slow->Root())) << text;
  }
  EXPECT_GT(accepted, 300);  // the generator must keep exercising the fast path
}

}  // namespace
