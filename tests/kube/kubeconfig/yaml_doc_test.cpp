// Kubeconfigs as kubectl and this program write them take the fast YAML path and give the
// tree yaml-cpp gives.
#include "base/yaml_doc.hpp"

#include <gtest/gtest.h>

#include "kube/kubeconfig/kubeconfig.hpp"
#include "support/temp_dir.hpp"
#include "support/yaml_tree.hpp"

namespace {

using base::YamlDoc;

using support::ExpectSameYamlTree;

TEST(YamlDoc, FastPathReadsWhatWeWrite) {
  std::string fixture =
      support::ReadAll(std::filesystem::path(TESTDATA_DIR) / "kubeconfig/realistic.yaml");
  ExpectSameYamlTree(fixture);
  auto config = kube::LoadKubeconfig(fixture);
  ASSERT_TRUE(config) << config.error().Message();
  ExpectSameYamlTree(kube::SerializeKubeconfig(*config));
}

}  // namespace
