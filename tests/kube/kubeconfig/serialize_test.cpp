#include <gtest/gtest.h>

#include <algorithm>

#include "kube/kubeconfig/kubeconfig.hpp"
#include "kube/kubeconfig/yaml_emit.hpp"
#include "support/kubeconfig_contexts.hpp"
#include "support/text_diff.hpp"

namespace {

// Written by kubectl 1.32 after `kubectl config set-context lab-dev --cluster=c1 --user=u1
// --namespace=dev`.
constexpr const char* kKubectlWritten = R"(apiVersion: v1
clusters:
- cluster:
    certificate-authority-data: Q0EgUEVNCg==
    server: https://192.0.2.10:6443
  name: c1
contexts:
- context:
    cluster: c1
    user: u1
  name: c1-admin
- context:
    cluster: c1
    namespace: dev
    user: u1
  name: lab-dev
current-context: c1-admin
kind: Config
preferences: {}
users:
- name: u1
  user:
    client-certificate-data: Q0VSVAo=
    client-key-data: S0VZCg==
)";

TEST(KubeconfigSerialize, ModelGivesKubectlBytes) {
  kube::Kubeconfig c;
  c.clusters["c1"] = {.server = "https://192.0.2.10:6443", .certificateAuthorityData = "CA PEM\n"};
  c.authInfos["u1"] = {.clientCertificateData = "CERT\n", .clientKeyData = "KEY\n"};
  c.contexts.Set("lab-dev", {.cluster = "c1", .authInfo = "u1", .namespace_ = "dev"});
  c.contexts.Set("c1-admin", {.cluster = "c1", .authInfo = "u1"});
  c.currentContext = "c1-admin";
  EXPECT_EQ(kube::SerializeKubeconfig(c), kKubectlWritten);
  // And a kubectl-written file comes back byte for byte.
  auto loaded = kube::LoadKubeconfig(kKubectlWritten);
  ASSERT_TRUE(loaded) << loaded.error().Message();
  EXPECT_EQ(kube::SerializeKubeconfig(*loaded), kKubectlWritten);
}

TEST(KubeconfigSerialize, EmptyConfigKeepsAlwaysWrittenKeys) {
  EXPECT_EQ(kube::SerializeKubeconfig({}),
            "apiVersion: v1\nclusters: null\ncontexts: null\ncurrent-context: \"\"\nkind: Config\n"
            "preferences: {}\nusers: null\n");
  kube::Kubeconfig c;
  c.contexts.Set("x", {});
  c.authInfos["u"].exec = kube::ExecConfig{.command = "aws"};
  c.authInfos["v"].authProvider = kube::AuthProviderConfig{.name = "oidc"};
  std::string text = kube::SerializeKubeconfig(c);
  EXPECT_NE(text.find("- context:\n    cluster: \"\"\n    user: \"\"\n  name: x\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("    exec:\n      args: null\n      command: aws\n      env: null\n"
                      "      provideClusterInfo: false\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("    auth-provider:\n      config: null\n      name: oidc\n"),
            std::string::npos)
      << text;
}

TEST(KubeconfigSerialize, PlainContextsWriteAlikeOnBothPaths) {
  // Contexts without extensions are written straight to text; one extension anywhere sends
  // the whole list through the general emitter. Both must give the same lines.
  kube::Kubeconfig c;
  // Text ending in line breaks is a "|+" literal, which ends its own last line.
  const std::string values[] = {
      "",    "y",
      "007", "a: b",
      "'q'", "multi\nline",
      "é",   "a long namespace text with spaces that runs on well past the eighty column mark",
      "\n",  "kept\n\n"};
  for (size_t i = 0; i < std::size(values); ++i) {
    c.contexts.Set(values[i].empty() ? "empty" : values[i],
                   {.cluster = values[i], .authInfo = values[i], .namespace_ = values[i]});
  }
  std::string direct = kube::SerializeKubeconfig(c);
  c.contexts.Set(
      "zz", {.cluster = "c", .authInfo = "u", .extensions = {{"e", kube::YamlValue::Str("x")}}});
  std::string general = kube::SerializeKubeconfig(c);
  size_t cut = general.find("- context:\n    cluster: c\n    extensions:");
  ASSERT_NE(cut, std::string::npos) << general;
  size_t end = general.find("- context:", cut + 1);
  if (end == std::string::npos || end > general.find("current-context:"))
    end = general.find("current-context:");
  EXPECT_EQ(general.substr(0, cut) + general.substr(end), direct);
}

// The document with the batch's contexts made into real entries: what SerializeKubeconfigTo
// must write.
std::string materialized(kube::Kubeconfig c, const kube::ContextBatch& added) {
  for (std::string_view ns : added.namespaces) {
    c.contexts.Set(added.prefix + std::string(ns), kube::Context{.cluster = added.cluster,
                                                                 .authInfo = added.authInfo,
                                                                 .namespace_ = std::string(ns)});
  }
  return kube::SerializeKubeconfig(c);
}

std::string streamed(const kube::Kubeconfig& c, const kube::ContextBatch& added, int* pieces) {
  std::string text;
  *pieces = 0;
  base::Error error = kube::SerializeKubeconfigTo(c, added, [&](std::string_view piece) {
    text.append(piece);
    ++*pieces;
    return base::Error();
  });
  EXPECT_FALSE(error) << error.Message();
  return text;
}

TEST(KubeconfigSerialize, BatchedContextsWriteLikeEntries) {
  kube::Kubeconfig base;
  base.clusters["c"].server = "https://h";
  base.currentContext = "lab";
  // Names around the batch's: before and after it, equal to one of its names (replaced), a
  // prefix of the prefix, and names whose bytes sort around "-".
  for (std::string name : {"a", "lab", "lab-", "lab-b", "lab-zz", "lab.x", "lab,x", "zz"}) {
    base.contexts.Set(name, {.cluster = "old", .authInfo = "old", .namespace_ = "old"});
  }
  std::vector<std::string> many;
  for (int i = 0; i < 6000; ++i) many.push_back("ns-" + std::to_string(i));  // > 1 piece
  // Servers tend to send names in order, which the writer takes as they are; repeats must
  // still come out once each.
  std::vector<std::string> manyInOrder = many;
  manyInOrder.insert(manyInOrder.end(), many.begin(), many.begin() + 100);
  std::sort(manyInOrder.begin(), manyInOrder.end());
  struct Case {
    std::string label;
    std::vector<std::string> namespaces;
    bool withExtension;
  };
  const std::vector<Case> cases = {
      {"mixed", {"b", "", "a", "b", "y", "007", "multi\nline", "\xc3\xa9", "zz"}, false},
      {"in order", {"a", "b", "y", "zz"}, false},
      {"in order with repeats", {"a", "a", "b", "zz", "zz"}, false},
      {"many in order with repeats", manyInOrder, false},
      {"extension elsewhere", {"b", "c"}, true},
      {"none", {}, false},
      {"many", many, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    kube::Kubeconfig doc = base;
    if (c.withExtension)
      support::EditContext(
          doc, "a", [&](kube::Context& e) { e.extensions["e"] = kube::YamlValue::Str("x"); });
    kube::ContextBatch added{.prefix = "lab-", .cluster = "c", .authInfo = "u"};
    for (const auto& ns : c.namespaces) added.namespaces.push_back(ns);
    int pieces = 0;
    EXPECT_TRUE(support::SameText(streamed(doc, added, &pieces), materialized(doc, added)));
    if (c.label == "many") {
      EXPECT_GT(pieces, 1);
    }
    // No contexts at all besides the batch.
    doc.contexts.clear();
    EXPECT_TRUE(support::SameText(streamed(doc, added, &pieces), materialized(doc, added)));
  }
}

TEST(KubeconfigSerialize, KeysSortNaturally) {
  struct Case {
    std::string_view a, b;
    bool less;
  };
  const Case cases[] = {
      {"k2", "k10", true},
      {"k10", "k2", false},
      {"a", "b", true},
      {"_x", "ax", true},
      {"ax", "_x", false},
      {"current-context", "contexts", false},
      {"client-key", "client-key-data", true},
      {"token", "tokenFile", true},
      {"007", "08", true},
      {"Z", "a", true},
      {"a1b", "a01c", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " < " + std::string(c.b));
    EXPECT_EQ(kube::NaturalKeyLess(c.a, c.b), c.less);
  }
}

// Text that is not UTF-8 (a namespace given on the command line) is never written plain: the
// scalar is double-quoted.
TEST(KubeconfigSerialize, TextThatIsNotUtf8IsDoubleQuoted) {
  kube::Kubeconfig c;
  c.contexts.Set("x", {.cluster = "c", .authInfo = "u", .namespace_ = "caf\xC3\xA9-\xFF"});
  const std::string text = kube::SerializeKubeconfig(c);
  EXPECT_NE(text.find("    namespace: \"caf\xC3\xA9-"), std::string::npos) << text;
}

}  // namespace

// A batch's namespaces in byte order, each once, whether they came sorted, reversed, with
// repeats, sharing a prefix or being each other's prefixes.
TEST(ContextBatch, SortedNamespacesAreInByteOrderEachOnce) {
  using Names = std::vector<std::string_view>;
  struct Case {
    Names given;
    Names want;
  };
  const Case cases[] = {
      {{}, {}},
      {{"a"}, {"a"}},
      {{"ns-01", "ns-02", "ns-10"}, {"ns-01", "ns-02", "ns-10"}},
      {{"ns-10", "ns-02", "ns-01"}, {"ns-01", "ns-02", "ns-10"}},
      {{"ns-2", "ns-10", "ns-1", "ns-2"}, {"ns-1", "ns-10", "ns-2"}},
      {{"ns-a", "ns-a"}, {"ns-a"}},
      {{"ns-ab", "ns-a", "ns-", "ns-abc"}, {"ns-", "ns-a", "ns-ab", "ns-abc"}},
      {{"b", "ab", "a", "B"}, {"B", "a", "ab", "b"}},
      {{"x\xC3\xA9", "xz", "x"}, {"x", "xz", "x\xC3\xA9"}},
  };
  for (const auto& [given, want] : cases) {
    kube::ContextBatch batch;
    batch.namespaces = given;
    std::vector<std::string_view> storage;
    const auto got = batch.SortedNamespaces(storage);
    EXPECT_EQ(Names(got.begin(), got.end()), want) << ::testing::PrintToString(given);
    batch.SortNamespaces();
    EXPECT_EQ(batch.namespaces, want) << ::testing::PrintToString(given);
  }
}
