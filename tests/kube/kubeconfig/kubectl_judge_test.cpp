// kubectl as the judge of our kubeconfig output: same view, same bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "kube/kubeconfig/kubeconfig.hpp"
#include "support/kubeconfig_contexts.hpp"
#include "support/kubectl.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "support/yaml_edge_strings.hpp"

namespace {

namespace fs = std::filesystem;

class KubectlJudge : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string why = support::KubectlUnusable(20); !why.empty()) GTEST_SKIP() << why;
  }

  // kubectl with `args` against `kubeconfig`; fails the test when it does.
  std::string kubectl(const fs::path& kubeconfig, std::vector<std::string> args) {
    std::vector<std::string> argv = {support::KubectlPath(), "--kubeconfig", kubeconfig.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    support::ProcessOptions options;
    options.env = {{"HOME", dir_.Path().string()}, {"KUBECONFIG", std::nullopt}};
    auto result = support::RunProcess(argv, options);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.out;
  }

  std::string fixture() {
    return support::ReadAll(fs::path(TESTDATA_DIR) / "kubeconfig/realistic.yaml");
  }

  // `text` without the lines that mention `marker`.
  static std::string dropLines(const std::string& text, const std::string& marker) {
    std::istringstream in(text);
    std::string line, out;
    while (std::getline(in, line)) {
      if (line.find(marker) == std::string::npos) out += line + "\n";
    }
    return out;
  }

  support::TempDir dir_;
};

TEST_F(KubectlJudge, RoundTripViewsIdentically) {
  fs::path original = dir_.Write("original", fixture());
  auto config = kube::LoadKubeconfigFile(original);
  ASSERT_TRUE(config) << config.error().Message();
  fs::path ours = dir_ / "ours";
  ASSERT_FALSE(kube::WriteKubeconfigFile(*config, ours));

  std::string want = kubectl(original, {"config", "view", "--raw"});
  EXPECT_EQ(kubectl(ours, {"config", "view", "--raw"}), want);
  // What kubectl drops, we keep: unknown keys and the relative paths as written.
  std::string text = support::ReadAll(ours);
  EXPECT_NE(text.find("\nx-team: payments\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    x-team: payments\n"), std::string::npos) << text;
  EXPECT_NE(text.find("certificate-authority: pki/prod-ca.crt\n"), std::string::npos) << text;
  EXPECT_NE(text.find("command: ./bin/get-token\n"), std::string::npos) << text;
}

TEST_F(KubectlJudge, AddedContextMatchesSetContextBytes) {
  // Debian 12's kubectl 1.20 (built with a newer Go than its JSON library supports) crashes
  // in `config set-context`.
  if (std::string why = support::KubectlUnusable(24); !why.empty()) GTEST_SKIP() << why;
  fs::path theirs = dir_.Write("theirs", fixture());
  kubectl(theirs, {"config", "set-context", "lab-dev", "--cluster=prod", "--user=prod-admin",
                   "--namespace=dev"});

  auto config = kube::LoadKubeconfig(fixture());
  ASSERT_TRUE(config) << config.error().Message();
  config->contexts.Set("lab-dev",
                       {.cluster = "prod", .authInfo = "prod-admin", .namespace_ = "dev"});
  // kubectl drops unknown keys on a rewrite; we keep them and differ only there.
  EXPECT_EQ(dropLines(kube::SerializeKubeconfig(*config), "x-team"), support::ReadAll(theirs));
}

TEST_F(KubectlJudge, TrickyScalarsQuotedAsKubectlQuotesThem) {
  // Less what kubectl cannot rewrite (DEL and the C1 controls: "control characters are not
  // allowed") or writes raw where its own reader would fold it (U+0085, U+2028, U+2029), which
  // we escape.
  std::vector<std::string> tricky;
  for (const std::string& s : support::YamlEdgeStrings()) {
    bool awkward = s.find('\x7F') != std::string::npos ||
                   s.find("\xE2\x80\xA8") != std::string::npos ||
                   s.find("\xE2\x80\xA9") != std::string::npos;
    for (size_t i = 0; i + 1 < s.size(); ++i) {
      awkward = awkward || (s[i] == '\xC2' && static_cast<unsigned char>(s[i + 1]) < 0xA0);
    }
    // Nor "<<", which kubectl leaves plain where a YAML 1.1 reader takes it for a merge key.
    if (!awkward && s != "<<") tricky.push_back(s);
  }
  kube::Kubeconfig config;
  config.clusters["c"].server = "https://h";
  using V = kube::YamlValue;
  V values = V::MakeUserMap(), keys = V::MakeUserMap(), list = V::MakeSeq();
  for (size_t i = 0; i < tricky.size(); ++i) {
    char key[32];
    std::snprintf(key, sizeof key, "v%03zu", i);
    values.Add(key, V::Str(tricky[i]));
    // As keys, strings mixing digits with other characters are left out: kubectl's key order
    // is not transitive for them ("1e3" < "007" < "123" < "1e3"), so its own output depends
    // on hash-map iteration order. So are keys with a carriage return (kubectl makes them
    // explicit "? key" entries, we do not) and with a no-break space (kubectl sorts it with the
    // marks before digits, we with the letters): both read back the same.
    bool digits = tricky[i].find_first_of("0123456789") != std::string::npos;
    bool differs = tricky[i].find_first_of("\r\n") != std::string::npos ||
                   tricky[i].find("\xC2\xA0") != std::string::npos;
    if (!tricky[i].empty() && !differs && !digits) {
      keys.Add(tricky[i], V::Str("k"));
    }
    list.items.push_back(V::Str(tricky[i]));
  }
  config.contexts.Set("values", {.cluster = "c", .authInfo = "u", .extensions = {{"v", values}}});
  // Nor "0x1F": kubectl puts it after "08" (comparing 'x' with '8') but before "1" (comparing
  // 0 with 1), and "1" before "08"; our order, which must be consistent, puts it first.
  for (const char* k : {"k10", "k2", "007", "08", "123", "x1y", "a10b", "a9b"})
    keys.Add(k, V::Str("k"));
  config.contexts.Set("keys", {.cluster = "c", .authInfo = "u", .extensions = {{"k", keys}}});
  config.contexts.Set("list", {.cluster = "c", .authInfo = "u", .extensions = {{"l", list}}});
  fs::path path = dir_ / "tricky";
  ASSERT_FALSE(kube::WriteKubeconfigFile(config, path));
  // kubectl reads our file and rewrites it: same bytes means same values in the same style.
  kubectl(path, {"config", "use-context", "values"});
  config.currentContext = "values";
  EXPECT_EQ(support::ReadAll(path), kube::SerializeKubeconfig(config));
}

// Each edge string as a context's name and namespace, a cluster's server and a user's token and
// username: what we write reads back as the same strings through both routes of our reader and
// through kubectl.
TEST_F(KubectlJudge, EdgeStringsReadBackByUsAndByKubectl) {
  const std::vector<std::string>& strings = support::YamlEdgeStrings();
  const auto withString = [](kube::Kubeconfig& config, const std::string& s, size_t i) {
    const std::string n = std::to_string(i);
    config.clusters["c" + n].server = s;
    config.authInfos["u" + n].token = s;
    config.authInfos["u" + n].username = s;
    config.contexts.Set(s, {.cluster = "c" + n, .authInfo = "u" + n, .namespace_ = s});
  };
  const auto expectString = [](const kube::Kubeconfig& got, const std::string& s, size_t i) {
    const std::string n = std::to_string(i);
    ASSERT_TRUE(got.contexts.contains(s));
    EXPECT_EQ(support::ContextAt(got, s).namespace_, s);
    EXPECT_EQ(support::ContextAt(got, s).cluster, "c" + n);
    ASSERT_TRUE(got.clusters.contains("c" + n));
    EXPECT_EQ(got.clusters.at("c" + n).server, s);
    ASSERT_TRUE(got.authInfos.contains("u" + n));
    EXPECT_EQ(got.authInfos.at("u" + n).token, s);
    EXPECT_EQ(got.authInfos.at("u" + n).username, s);
  };
  // Our reader, one string a document: on the fast route where it takes the text, and through
  // yaml-cpp, to which a directive hands any document.
  for (size_t i = 0; i < strings.size(); ++i) {
    SCOPED_TRACE(testing::PrintToString(strings[i]));
    kube::Kubeconfig config;
    withString(config, strings[i], i);
    const std::string text = kube::SerializeKubeconfig(config);
    for (const std::string& input : {text, "%YAML 1.1\n---\n" + text}) {
      SCOPED_TRACE(input);
      auto got = kube::LoadKubeconfig(input);
      ASSERT_TRUE(got) << got.error().Message();
      expectString(*got, strings[i], i);
    }
  }
  // kubectl, all strings in one file.
  kube::Kubeconfig config;
  for (size_t i = 0; i < strings.size(); ++i) withString(config, strings[i], i);
  fs::path path = dir_ / "edge";
  ASSERT_FALSE(kube::WriteKubeconfigFile(config, path));
  const auto view = nlohmann::json::parse(kubectl(path, {"config", "view", "--raw", "-o", "json"}),
                                          nullptr, false);
  ASSERT_TRUE(view.is_object());
  kube::Kubeconfig seen;
  for (const auto& c : view.value("contexts", nlohmann::json::array())) {
    const auto& body = c.at("context");
    seen.contexts.Set(c.at("name").get<std::string>(), {.cluster = body.value("cluster", ""),
                                                        .authInfo = body.value("user", ""),
                                                        .namespace_ = body.value("namespace", "")});
  }
  for (const auto& c : view.value("clusters", nlohmann::json::array())) {
    seen.clusters[c.at("name").get<std::string>()].server = c.at("cluster").value("server", "");
  }
  for (const auto& u : view.value("users", nlohmann::json::array())) {
    auto& user = seen.authInfos[u.at("name").get<std::string>()];
    user.token = u.at("user").value("token", "");
    user.username = u.at("user").value("username", "");
  }
  EXPECT_EQ(seen.contexts.size(), strings.size());
  for (size_t i = 0; i < strings.size(); ++i) {
    SCOPED_TRACE(testing::PrintToString(strings[i]));
    expectString(seen, strings[i], i);
  }
}

TEST_F(KubectlJudge, RewritesOtherToolsKubeconfigsAsKubectlDoes) {
  // Shapes that cloud CLIs, local-cluster tools and OIDC setups write, each rewritten by us and
  // by kubectl: same bytes, and kubectl reads the same from both.
  if (std::string why = support::KubectlUnusable(26); !why.empty()) GTEST_SKIP() << why;
  const std::string head =
      "apiVersion: v1\nkind: Config\n"
      "contexts:\n- name: x\n  context: {cluster: c, user: u}\n";
  const std::string cluster = "clusters:\n- name: c\n  cluster:\n    server: https://h\n";
  struct Case {
    const char* name;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"exec without interactiveMode",
       "users:\n"
       "- name: u\n  user:\n    exec:\n      apiVersion: client.authentication.k8s.io/v1beta1\n"
       "      command: gcloud-auth\n"
       "- name: old\n  user:\n    exec:\n      apiVersion: client.authentication.k8s.io/v1alpha1\n"
       "      command: aws\n      args: [eks, get-token]\n"
       "- name: v1\n  user:\n    exec:\n      apiVersion: client.authentication.k8s.io/v1\n"
       "      command: p\n      interactiveMode: Never\n"
       "- name: none\n  user:\n    exec:\n      command: p\n"},
      {"auth-provider config absent, null, empty and set",
       "users:\n"
       "- name: u\n  user:\n    auth-provider:\n      name: oidc\n"
       "- name: nul\n  user:\n    auth-provider:\n      name: oidc\n      config: null\n"
       "- name: empty\n  user:\n    auth-provider:\n      name: gcp\n      config: {}\n"
       "- name: set\n  user:\n    auth-provider:\n      name: oidc\n      config:\n"
       "        client-id: k\n        idp-issuer-url: https://issuer\n"},
      {"exec empty and null lists",
       "users:\n"
       "- name: u\n  user:\n    exec:\n      apiVersion: client.authentication.k8s.io/v1\n"
       "      command: p\n      interactiveMode: Never\n      args: []\n      env: []\n"
       "- name: nulls\n  user:\n    exec:\n      apiVersion: client.authentication.k8s.io/v1\n"
       "      command: p\n      interactiveMode: Never\n      args: null\n      env:\n"},
      {"YAML 1.1 scalars in an extension",
       "users:\n- name: u\n  user:\n    token: t\n"
       "    extensions:\n    - name: e\n      extension:\n"
       "        y: 1\n        yes: 2\n        n: 3\n        Off: 4\n        \"y\": quoted\n"
       "        1.50: k\n        010: k\n        0x10: k\n        123456789.0: k\n        -1: k\n"
       "        2024-01-01: k\n"
       "        values: [yes, No, on, 1.50, 1.0, 010, 08, 0o17, 0x1F, 0b101, +5, -0, 1_000, 1e3,\n"
       "          .5, 1.2345675e6, 0.00001, 1e21, 99999999999999999999, 18446744073709551615,\n"
       "          -9223372036854775809, 12345678901234567890.0, 1e400, 0x1FFFFFFFFFFFFFFFF,\n"
       "          2024-01-01, 2024-01-01T10:00:00Z, 1:20, ~, \"yes\", '1.50', yes please]\n"
       "        nested: {a: [y, {b: 1.50}]}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = head + cluster + c.body;
    fs::path original = dir_.Write("original", text);
    auto config = kube::LoadKubeconfig(text);
    ASSERT_TRUE(config) << config.error().Message();
    config->currentContext = "x";
    fs::path ours = dir_ / "ours";
    ASSERT_FALSE(kube::WriteKubeconfigFile(*config, ours));
    // kubectl's own rewrite of the original.
    kubectl(original, {"config", "use-context", "x"});
    EXPECT_EQ(support::ReadAll(ours), support::ReadAll(original));
    EXPECT_EQ(kubectl(ours, {"config", "view", "--raw", "-o", "json"}),
              kubectl(original, {"config", "view", "--raw", "-o", "json"}));
  }
}

}  // namespace
