// The fast YAML path must build exactly the tree yaml-cpp builds, and hand over what it
// does not handle.
#include <gtest/gtest.h>

#include "kube/kubeconfig/kubeconfig.hpp"
#include "kube/kubeconfig/yaml_doc.hpp"
#include "support/temp_dir.hpp"

namespace {

using kube::YamlDoc;
using kube::YamlRef;

// A canonical text form of a tree: kinds, plain/quoted and texts.
std::string dump(const YamlRef& n) {
  switch (n.Type()) {
    case YamlRef::Kind::Null: return "~";
    case YamlRef::Kind::Scalar: return (n.Plain() ? "P(" : "Q(") + n.Scalar() + ")";
    case YamlRef::Kind::Map: {
      std::string s = "{";
      for (size_t i = 0; i < n.size(); ++i) s += dump(n.Key(i)) + ":" + dump(n.Value(i)) + ",";
      return s + "}";
    }
    case YamlRef::Kind::Seq: {
      std::string s = "[";
      for (size_t i = 0; i < n.size(); ++i) s += dump(n.Item(i)) + ",";
      return s + "]";
    }
    default: return "?";
  }
}

void expectSameTree(const std::string& text) {
  auto fast = YamlDoc::ParseFast(text);
  ASSERT_TRUE(fast.has_value()) << "fast path refused:\n" << text;
  auto slow = YamlDoc::ParseSlow(text);
  ASSERT_TRUE(slow) << slow.error().Message();
  EXPECT_EQ(dump(fast->Root()), dump(slow->Root())) << text;
}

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
      "a: first line\n  continued here\n    and here # comment\nb: 1\n",
      "a: |-\n  one\n\n  two\nb: |\n  x\nc: |+\n  y\n\nd: x\n",
      "- |-\n  in a list\n- plain\n",
      "a: {}\nb: []\nc: x#y\nd: x # c\n\"quoted key\": 1\n'single': 2\n",
      "url: https://h:6443/p?q=1#f\nt: 2024-01-01\nn: 007\nb: yes\n",
      "deep:\n  deeper:\n    deepest:\n    - x\n  back: y\ntop: z\n",
      "a: b\n\n\n# between\nc: d\n",
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    expectSameTree(text);
  }
}

TEST(YamlDoc, FastPathReadsWhatWeWrite) {
  std::string fixture = support::ReadAll(std::filesystem::path(TESTDATA_DIR) / "kubeconfig/realistic.yaml");
  expectSameTree(fixture);
  auto config = kube::LoadKubeconfig(fixture);
  ASSERT_TRUE(config) << config.error().Message();
  expectSameTree(kube::SerializeKubeconfig(*config));
}

TEST(YamlDoc, OtherFeaturesGoToYamlCpp) {
  const std::string cases[] = {
      "{\"a\": 1}",         "a: [1, 2]",         "a: &x 1\nb: *x\n",     "a: !!str 1\n",
      "a: >\n  folded\n",   "a: |2\n   x\n",     "a: \"multi\n  line\"\n", "a: b\n---\nc: d\n",
      "a:\tb\n",            "a: b\r\n",          "? complex\n: key\n",   "a: b: c\n",
      "%YAML 1.1\n---\na: b\n",
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(YamlDoc::ParseFast(text).has_value());
  }
  // ...and still load through it.
  auto doc = YamlDoc::Parse("a: [1, 2]");
  ASSERT_TRUE(doc);
  EXPECT_EQ(dump(doc->Root()), "{P(a):[P(1),P(2),],}");
}

}  // namespace
