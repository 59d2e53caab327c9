// Kubeconfigs as kubectl and this program write them take the fast YAML path and give the
// tree yaml-cpp gives.
#include "base/yaml_doc.hpp"

#include <gtest/gtest.h>

#include "kube/kubeconfig/kubeconfig.hpp"
#include "support/temp_dir.hpp"

namespace {

using base::YamlDoc;
using base::YamlRef;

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

TEST(YamlDoc, FastPathReadsWhatWeWrite) {
  std::string fixture = support::ReadAll(std::filesystem::path(TESTDATA_DIR) / "kubeconfig/realistic.yaml");
  expectSameTree(fixture);
  auto config = kube::LoadKubeconfig(fixture);
  ASSERT_TRUE(config) << config.error().Message();
  expectSameTree(kube::SerializeKubeconfig(*config));
}

}  // namespace
