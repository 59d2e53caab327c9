#include "namespaces/supervisor_writeback.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "support/dir_events.hpp"
#include "support/temp_dir.hpp"

namespace namespaces {
namespace {

constexpr const char* kKubeconfig = R"(apiVersion: v1
kind: Config
clusters:
- name: sup
  cluster:
    server: https://10.0.0.1:6443
users:
- name: admin
  user:
    token: t0k3n
contexts:
- name: mgmt
  context:
    cluster: sup
    user: admin
- name: lab-dev
  context:
    cluster: old
    user: old
    namespace: stale
- name: unrelated
  context:
    cluster: sup
    user: admin
current-context: unrelated
)";

struct WriteBackFixture {
  WriteBackFixture() : path(dir.Write("kube/config", kKubeconfig)) {
    context.Name = "lab";
    context.ClusterOpts = runtime::ClusterServer{.Path = path.string(), .Context = "mgmt"};
  }
  support::TempDir dir;
  std::filesystem::path path;
  runtime::Context context;
};

TEST(WriteBackNamespaces, AddsOneContextPerNamespaceAndKeepsTheCurrentOne) {
  WriteBackFixture f;
  ASSERT_FALSE(writeBackNamespaces(f.context, {{"dev", "", 0, {}}, {"test", "", 0, {}}}));
  auto got = kube::LoadKubeconfigFile(f.path);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(got->currentContext, "unrelated");
  ASSERT_EQ(got->contexts.size(), 4u);
  for (const char* ns : {"dev", "test"}) {
    SCOPED_TRACE(ns);
    const auto& entry = got->contexts.at(std::string("lab-") + ns);
    EXPECT_EQ(entry.cluster, "sup");
    EXPECT_EQ(entry.authInfo, "admin");
    EXPECT_EQ(entry.namespace_, ns);
  }
  EXPECT_EQ(got->authInfos.at("admin").token, "t0k3n");
  EXPECT_FALSE(std::filesystem::exists(f.path.string() + ".lock"));

  const std::string once = support::ReadAll(f.path);
  ASSERT_FALSE(writeBackNamespaces(f.context, {{"dev", "", 0, {}}, {"test", "", 0, {}}}));
  EXPECT_EQ(support::ReadAll(f.path), once);
}

TEST(WriteBackNamespaces, AnEmptyListKeepsTheEntries) {
  WriteBackFixture f;
  ASSERT_FALSE(writeBackNamespaces(f.context, {}));
  auto got = kube::LoadKubeconfigFile(f.path);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->contexts.size(), 3u);
  EXPECT_EQ(got->contexts.at("lab-dev").namespace_, "stale");
}

TEST(WriteBackNamespaces, FailuresLeaveTheFileUntouched) {
  WriteBackFixture f;
  f.context.ClusterOpts->Context = "missing";
  auto error = writeBackNamespaces(f.context, {{"dev", "", 0, {}}});
  EXPECT_EQ(error.Message(), "unable to find context matching missing");
  EXPECT_EQ(support::ReadAll(f.path), kKubeconfig);
  EXPECT_FALSE(std::filesystem::exists(f.path.string() + ".lock"));

  f.context.ClusterOpts->Path = (f.dir / "absent").string();
  EXPECT_NE(writeBackNamespaces(f.context, {}).Message().find("absent"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(f.dir / "absent"));
}

// The temporary files beside the kubeconfig.
std::vector<std::string> tempFiles(const std::filesystem::path& kubeconfig) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(kubeconfig.parent_path())) {
    const std::string name = entry.path().filename().string();
    if (name.find(".tmp-") != std::string::npos) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(WriteBackNamespaces, WaitsForAnotherWriterAndKeepsItsChange) {
  WriteBackFixture f;
  auto other = kube::KubeconfigLock::Acquire(f.path);
  ASSERT_TRUE(other) << other.error().Message();
  base::Error result;
  std::thread writeBack([&] { result = writeBackNamespaces(f.context, {{"dev", "", 0, {}}}); });
  // While the other program holds the lock the file stays as it was: a write-back that did not
  // wait would have put "lab-dev" in namespace "dev" there by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(support::ReadAll(f.path), kKubeconfig);
  // The other program changes the file, then lets go.
  auto config = kube::LoadKubeconfigFile(f.path);
  ASSERT_TRUE(config);
  config->contexts["added-meanwhile"] = config->contexts.at("mgmt");
  ASSERT_FALSE(kube::WriteKubeconfigFile(*config, f.path));
  ASSERT_FALSE(other->Release());
  writeBack.join();
  ASSERT_FALSE(result) << result.Message();
  auto got = kube::LoadKubeconfigFile(f.path);
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->contexts.contains("added-meanwhile"));
  EXPECT_EQ(got->contexts.at("lab-dev").namespace_, "dev");
  EXPECT_EQ(tempFiles(f.path), std::vector<std::string>{});
}

// kubectl takes the lock as soon as the lock file is gone: by then the new kubeconfig must be
// in place, or one program overwrites the other's change. Both ways of writing are watched: the
// rename of the file made before the lock, and the merge under the lock after another program
// changed the file.
TEST(WriteBackNamespaces, TheNewFileIsInPlaceBeforeTheLockIsReleased) {
  for (bool changed : {false, true}) {
    SCOPED_TRACE(changed ? "changed in between" : "unchanged");
    WriteBackFixture f;
    auto loaded = kube::ReadKubeconfigFile(f.path);
    ASSERT_TRUE(loaded) << loaded.error().Message();
    if (changed) {
      auto other = *loaded;
      other.document.contexts["added-meanwhile"] = other.document.contexts.at("mgmt");
      ASSERT_FALSE(kube::WriteKubeconfigFile(other.document, f.path));
    }
    support::DirEvents events(f.path.parent_path());
    ASSERT_TRUE(events.Ok());
    ASSERT_FALSE(writeBackNamespaces(f.context, {{"dev", "", 0, {}}}, *loaded));
    EXPECT_EQ(
        events.Take({"config", "config.lock"}),
        (std::vector<std::string>{"create config.lock", "moved-to config", "delete config.lock"}));
    auto got = kube::LoadKubeconfigFile(f.path);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->contexts.at("lab-dev").namespace_, "dev");
  }
}

// The file loaded before the request is not parsed again under the lock while its bytes are
// unchanged; once another program changed them, the new bytes are parsed and merged.
TEST(WriteBackNamespaces, ParsesTheFileAgainOnlyWhenItsBytesChanged) {
  for (bool changed : {false, true}) {
    SCOPED_TRACE(changed ? "changed in between" : "unchanged");
    WriteBackFixture f;
    auto loaded = kube::ReadKubeconfigFile(f.path);
    ASSERT_TRUE(loaded) << loaded.error().Message();
    // A mark that only the document in memory holds: it reaches the file only when the
    // write-back builds on the loaded document instead of parsing the file again.
    loaded->document.contexts["in-memory-only"] = loaded->document.contexts.at("mgmt");
    if (changed) {
      auto other = kube::LoadKubeconfigFile(f.path);
      ASSERT_TRUE(other);
      other->contexts["added-meanwhile"] = other->contexts.at("mgmt");
      other->currentContext = "mgmt";
      ASSERT_FALSE(kube::WriteKubeconfigFile(*other, f.path));
    }
    ASSERT_FALSE(writeBackNamespaces(f.context, {{"dev", "", 0, {}}}, *loaded));
    auto got = kube::LoadKubeconfigFile(f.path);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->contexts.contains("in-memory-only"), !changed);
    EXPECT_EQ(got->contexts.contains("added-meanwhile"), changed);
    EXPECT_EQ(got->currentContext, changed ? "mgmt" : "unrelated");
    EXPECT_EQ(got->contexts.at("lab-dev").namespace_, "dev");
    EXPECT_EQ(tempFiles(f.path), std::vector<std::string>{});
  }
}

// A run killed between writing its new file and renaming it leaves a temporary file named
// after its process id; the next run removes it, and only it.
TEST(WriteBackNamespaces, RemovesTemporaryFilesOfKilledRuns) {
  WriteBackFixture f;
  const pid_t dead = ::fork();
  ASSERT_GE(dead, 0);
  if (dead == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
  const std::string stale = ".config.tmp-" + std::to_string(dead) + "-Ab12Cd";
  const std::string live = ".config.tmp-" + std::to_string(::getppid()) + "-Ef34Gh";
  const std::string foreign = ".config.tmp-Ij56Kl";
  for (const auto& name : {stale, live, foreign}) f.dir.Write("kube/" + name, "partial");
  ASSERT_FALSE(writeBackNamespaces(f.context, {{"dev", "", 0, {}}}));
  EXPECT_EQ(tempFiles(f.path), (std::vector<std::string>{live, foreign}));
}

// A reconcile drops the contexts an earlier run generated for namespaces no longer listed, in
// each way the file gets written: streamed beside the loaded document, merged into a file
// another program changed meanwhile, with no namespace left, and through the general writer
// that contexts with extensions need.
TEST(WriteBackNamespaces, ReconcileRemovesStaleContextsOnEveryWritePath) {
  struct Case {
    const char* name;
    std::vector<KrelsoSupervisorNamespace> records;
    bool changedMeanwhile;
    bool extension;
  };
  const Case cases[] = {
      {"streamed", {{"dev", "", 0, {}}}, false, false},
      {"merged", {{"dev", "", 0, {}}}, true, false},
      {"no namespaces", {}, false, false},
      {"no namespaces, merged", {}, true, false},
      {"general writer", {{"dev", "", 0, {}}}, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBackFixture f;
    auto edit = [&](const std::function<void(kube::Kubeconfig&)>& change) {
      auto config = kube::LoadKubeconfigFile(f.path);
      ASSERT_TRUE(config);
      change(*config);
      ASSERT_FALSE(kube::WriteKubeconfigFile(*config, f.path));
    };
    edit([&](kube::Kubeconfig& config) {
      config.contexts["lab-old"] = {.cluster = "sup", .authInfo = "admin", .namespace_ = "old"};
      if (c.extension) config.contexts.at("unrelated").extensions["x"] = kube::YamlValue::Str("y");
    });
    auto loaded = kube::ReadKubeconfigFile(f.path);
    ASSERT_TRUE(loaded);
    if (c.changedMeanwhile) {
      edit([](kube::Kubeconfig& config) {
        config.contexts["added-meanwhile"] = config.contexts.at("mgmt");
      });
    }
    ASSERT_FALSE(writeBackNamespaces(f.context, c.records, *loaded, {.reconcile = true}));
    auto got = kube::LoadKubeconfigFile(f.path);
    ASSERT_TRUE(got);
    std::vector<std::string> names;
    for (const auto& entry : got->contexts) names.push_back(entry.first);
    std::vector<std::string> want = {"lab-dev", "mgmt", "unrelated"};
    if (c.changedMeanwhile) want.insert(want.begin(), "added-meanwhile");
    EXPECT_EQ(names, want);
    EXPECT_EQ(got->contexts.at("lab-dev").namespace_, c.records.empty() ? "stale" : "dev");
    EXPECT_EQ(got->currentContext, "unrelated");
    EXPECT_EQ(got->contexts.at("unrelated").extensions.size(), c.extension ? 1u : 0u);
  }
}

// The kubeconfig's current context and the management context stay even when they have the
// generated shape; every other shape stays too.
TEST(StaleContexts, OnlyTheGeneratedShapeAndNeverTheCurrentOrManagementContext) {
  kube::Kubeconfig config;
  const kube::Context shape{.cluster = "sup", .authInfo = "admin", .namespace_ = ""};
  auto with = [&](std::string ns) {
    kube::Context c = shape;
    c.namespace_ = std::move(ns);
    return c;
  };
  config.contexts["lab-gone"] = with("gone");    // removed
  config.contexts["lab-"] = with("");            // removed: the shape of an empty namespace
  config.contexts["lab-dev"] = with("dev");      // listed
  config.contexts["lab-admin"] = with("admin");  // the management context itself
  config.contexts["lab-here"] = with("here");    // the current context
  config.contexts["lab-x"] = with("y");          // name and namespace differ
  config.contexts["lab-z"] = with("z");
  config.contexts["lab-z"].authInfo = "other";  // another user
  config.contexts["lab-w"] = with("w");
  config.contexts["lab-w"].entryUnknown["k"] = kube::YamlValue::Str("v");  // an extra field
  config.contexts["lab2-gone"] = with("gone");                             // not this CLI context's
  config.currentContext = "lab-here";
  runtime::Context context;
  context.Name = "lab";
  context.ClusterOpts = runtime::ClusterServer{.Context = "lab-admin"};
  kube::ContextBatch batch{
      .prefix = "lab-", .cluster = "sup", .authInfo = "admin", .namespaces = {"dev"}};
  EXPECT_EQ(staleContexts(context, config, batch),
            (std::vector<std::string_view>{"lab-", "lab-gone"}));
}

TEST(GetClusterAndUserForManagementCluster, ReadsTheFileAfresh) {
  WriteBackFixture f;
  auto got = getClusterAndUserForManagementCluster(f.context);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(*got, (std::pair<std::string, std::string>{"sup", "admin"}));
  f.context.ClusterOpts->Path = (f.dir / "absent").string();
  auto missing = getClusterAndUserForManagementCluster(f.context);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message().rfind("unable to load kubeconfig: ", 0), 0u);
}

TEST(GenerateContextName, JoinsContextAndNamespace) {
  runtime::Context context;
  context.Name = "lab";
  EXPECT_EQ(generateContextName(context, {"dev", "h", 1, {"x"}}), "lab-dev");
  auto entry = generateContextFromServerAndNamespace("c", "u", {"dev", "h", 1, {}});
  EXPECT_EQ(entry.cluster, "c");
  EXPECT_EQ(entry.authInfo, "u");
  EXPECT_EQ(entry.namespace_, "dev");
}

}  // namespace
}  // namespace namespaces
