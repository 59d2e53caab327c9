// kubectl as the judge of our kubeconfig output: same view, same bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "kube/kubeconfig/kubeconfig.hpp"
#include "support/kubectl.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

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

  std::string fixture() { return support::ReadAll(fs::path(TESTDATA_DIR) / "kubeconfig/realistic.yaml"); }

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
  config->contexts["lab-dev"] = {.cluster = "prod", .authInfo = "prod-admin", .namespace_ = "dev"};
  // kubectl drops unknown keys on a rewrite; we keep them and differ only there.
  EXPECT_EQ(dropLines(kube::SerializeKubeconfig(*config), "x-team"), support::ReadAll(theirs));
}

TEST_F(KubectlJudge, TrickyScalarsQuotedAsKubectlQuotesThem) {
  const std::vector<std::string> tricky = {
      "", "y", "No", "on", "null", "~", "123", "007", "08", "1e3", "-1.5", ".5", "0x1F", "0b101",
      "1_000", "1:20", "2024-01-01", "2024-1-2T10:00:00Z", "a\tb", "@x", "%x", "*x", "&x", "!x",
      "-x", "- x", "-", "?x", "? x", ":x", "a: b", "a:b", "a #b", "a#b", "#x", " lead", "trail ",
      "it's", "'quoted'", "\"dq\"", "back\\slash", "a,b", "[x", "x]", "{x}", ">x", "|x", "`x",
      "---x", "...x", "multi\nline", "ends with newline\n", "two\n\n", "\nleading break",
      "tab\tin\nliteral", "é accent", "emoji 😀", "bell\x07", "https://h:6443/p?q=1#f",
      std::string(90, 'x') + " and then some words after the limit", 
      "a long sentence with many words in it that goes past the eighty column limit for sure ok",
      "words  with  double  spaces  that  keep  going  until  past  the  column  limit  of  80",
      "'single quote leading and long enough to be folded past the eighty column mark, yes'",
      "k10", "k2", "K1", "_under", "1abc", "x1y"};
  kube::Kubeconfig config;
  config.clusters["c"].server = "https://h";
  YAML::Node values(YAML::NodeType::Map), keys(YAML::NodeType::Map), list(YAML::NodeType::Sequence);
  for (size_t i = 0; i < tricky.size(); ++i) {
    char key[32];
    std::snprintf(key, sizeof key, "v%03zu", i);
    values[key] = tricky[i];
    // As keys, strings mixing digits with other characters are left out: kubectl's key order
    // is not transitive for them ("1e3" < "007" < "123" < "1e3"), so its own output depends
    // on hash-map iteration order.
    bool digits = tricky[i].find_first_of("0123456789") != std::string::npos;
    if (!tricky[i].empty() && tricky[i].find('\n') == std::string::npos && !digits) {
      keys[tricky[i]] = "k";
    }
    list.push_back(tricky[i]);
  }
  config.contexts["values"] = {.cluster = "c", .authInfo = "u", .extensions = {{"v", values}}};
  // Nor "0x1F": kubectl puts it after "08" (comparing 'x' with '8') but before "1" (comparing
  // 0 with 1), and "1" before "08"; our order, which must be consistent, puts it first.
  for (const char* k : {"k10", "k2", "007", "08", "123", "x1y", "a10b", "a9b"}) keys[k] = "k";
  config.contexts["keys"] = {.cluster = "c", .authInfo = "u", .extensions = {{"k", keys}}};
  config.contexts["list"] = {.cluster = "c", .authInfo = "u", .extensions = {{"l", list}}};
  fs::path path = dir_ / "tricky";
  ASSERT_FALSE(kube::WriteKubeconfigFile(config, path));
  // kubectl reads our file and rewrites it: same bytes means same values in the same style.
  kubectl(path, {"config", "use-context", "values"});
  config.currentContext = "values";
  EXPECT_EQ(support::ReadAll(path), kube::SerializeKubeconfig(config));
}

}  // namespace
