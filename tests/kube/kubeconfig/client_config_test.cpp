/*
 * Exercises the choice of cluster, user and namespace from a parsed kubeconfig, and the resolving
 * of file and command references in it. One YAML text feeds the selection tests: it is parsed once
 * and selected from repeatedly with different overrides, then written to a temporary directory and
 * loaded by path. The reference test builds its config by hand, since only the location matters
 * there.
 */
#include <gtest/gtest.h>

#include "kube/kubeconfig/kubeconfig.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

constexpr const char* kConfig = R"(apiVersion: v1
clusters:
- cluster:
    server: https://one
  name: one
- cluster:
    server: https://two
  name: two
- cluster:
    certificate-authority: ca.crt
  name: noserver
contexts:
- context:
    cluster: one
    namespace: team
    user: alice
  name: main
- context:
    cluster: two
    user: ghost
  name: anon
- context:
    cluster: missing
    user: alice
  name: nocluster
- context:
    cluster: noserver
    user: alice
  name: noserver
current-context: main
kind: Config
users:
- name: alice
  user:
    token: t
- name: bob
  user:
    token: b
)";

TEST(SelectClientConfig, ChoosesContextClusterUserAndNamespace) {
  struct Case {
    std::string currentContext;
    kube::ClientConfigOverrides overrides;
    std::string want;  // "context/cluster/user/namespace" or the error
  };
  const Case cases[] = {
      {"main", {}, "main/one/alice/team"},
      {"main", {.context = "anon"}, "anon/two/ghost/default"},  // unknown user: anonymous
      {"main", {.cluster = "two", .authInfo = "bob", .namespace_ = "x"}, "main/two/bob/x"},
      {"main", {.context = "nope"}, "context \"nope\" does not exist"},
      {"main", {.cluster = "nope"}, "cluster \"nope\" does not exist"},
      {"main", {.authInfo = "nope"}, "auth info \"nope\" does not exist"},
      {"gone",
       {},
       "invalid configuration: [context was not found for specified context: gone, cluster has "
       "no server defined]"},
      {"",
       {},
       "invalid configuration: no configuration has been provided, try setting "
       "KUBERNETES_MASTER environment variable"},
      {"nocluster",
       {},
       "invalid configuration: no configuration has been provided, try setting "
       "KUBERNETES_MASTER environment variable"},
      {"noserver", {}, "invalid configuration: no server found for cluster \"noserver\""},
  };
  auto config = kube::LoadKubeconfig(kConfig);
  ASSERT_TRUE(config) << config.error().Message();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    // Every case sets this anew because the parsed config is shared, so no case depends on the one
    // before.
    config->currentContext = c.currentContext;
    auto got = kube::SelectClientConfig(*config, c.overrides);
    // Success and failure both become one string, so a single comparison covers either outcome.
    std::string text = got ? got->contextName + "/" + got->clusterName + "/" + got->authInfoName +
                                 "/" + got->namespace_
                           : got.error().Message();
    EXPECT_EQ(text, c.want);
    if (got) {
      EXPECT_EQ(got->cluster.server, "https://" + got->clusterName);
    }
  }
  // The last case leaves "noserver" current, which cannot be selected, so the context must be put
  // back first.
  config->currentContext = "main";
  auto sel = kube::SelectClientConfig(*config, {.authInfo = "bob"});
  ASSERT_TRUE(sel);
  EXPECT_EQ(sel->authInfo.token, "b");
}

TEST(SelectClientConfig, ReferencesResolveAgainstTheKubeconfigAsGiven) {
  support::TempDir dir;
  fs::path real = dir.Write("etc/k/cfg", "");
  fs::create_directories(dir / "home/.kube");
  fs::create_symlink(real, dir / "home/.kube/config");
  kube::Kubeconfig config;
  config.location = dir / "home/.kube/config";
  fs::path base = kube::KubeconfigDir(config);
  EXPECT_EQ(base, dir / "home/.kube");  // the link's directory, not the target's
  EXPECT_EQ(kube::ResolveReference(base, "pki/ca.crt"), dir / "home/.kube/pki/ca.crt");
  // Paths compare by their text, so the ".." must already be folded away: home/.kube/../k becomes
  // home/k. Resolving from the link's target would give etc/k/ca.crt instead.
  EXPECT_EQ(kube::ResolveReference(base, "../k/ca.crt"), dir / "home/k/ca.crt");
  EXPECT_EQ(kube::ResolveReference(base, "/abs/ca.crt"), fs::path("/abs/ca.crt"));
  // An unset reference stays empty and does not turn into the base directory.
  EXPECT_EQ(kube::ResolveReference(base, ""), fs::path());
  // A bare command name is kept as it is; only a relative path with a slash is joined to the base.
  EXPECT_EQ(kube::ResolveExecCommand(base, "aws"), "aws");
  EXPECT_EQ(kube::ResolveExecCommand(base, "./bin/tok"), (dir / "home/.kube/bin/tok").string());
  EXPECT_EQ(kube::ResolveExecCommand(base, "/usr/bin/tok"), "/usr/bin/tok");
}

TEST(LoadClientConfig, LoadsThenSelects) {
  support::TempDir dir;
  fs::path path = dir.Write("config", kConfig);
  auto sel = kube::LoadClientConfig(path, {.context = "anon"});
  ASSERT_TRUE(sel) << sel.error().Message();
  EXPECT_EQ(sel->clusterName, "two");
  EXPECT_EQ(sel->baseDir, dir.Path());
  auto missing = kube::LoadClientConfig(dir / "nope");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(),
            "open " + (dir / "nope").string() + ": no such file or directory");
}

}  // namespace
