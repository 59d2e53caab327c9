#include "namespaces/supervisor_writeback.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include "runtime/log/levelled_logger.hpp"

#include "support/captured_log.hpp"
#include "support/dir_events.hpp"
#include "support/kubeconfig_contexts.hpp"
#include "support/mount_namespace.hpp"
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
  // The target of `context` as it is now.
  SupervisorTarget target() const { return *SupervisorTargetOf(context); }
  support::TempDir dir;
  std::filesystem::path path;
  runtime::Context context;
};

// Changes the kubeconfig at `path` as another program would.
void editFile(const std::filesystem::path& path,
              const std::function<void(kube::Kubeconfig&)>& change) {
  auto config = kube::LoadKubeconfigFile(path);
  ASSERT_TRUE(config) << config.error().Message();
  change(*config);
  ASSERT_FALSE(kube::WriteKubeconfigFile(*config, path));
}

// A context of the shape the write-back gives "lab-<ns>" in the fixture's file.
kube::Context generated(std::string ns) {
  return {.cluster = "sup", .authInfo = "admin", .namespace_ = std::move(ns)};
}

std::vector<KrelsoSupervisorNamespace> records(const std::vector<std::string>& namespaces) {
  std::vector<KrelsoSupervisorNamespace> out;
  for (const auto& ns : namespaces) out.push_back({ns, "", 0, {}});
  return out;
}

// The context names of the kubeconfig at `path`, sorted.
std::vector<std::string> contextNames(const std::filesystem::path& path) {
  auto config = kube::LoadKubeconfigFile(path);
  EXPECT_TRUE(config) << config.error().Message();
  std::vector<std::string> names;
  if (config) {
    for (const kube::ContextEntry& entry : config->contexts) names.emplace_back(entry.name);
  }
  return names;
}

using support::CapturedLog;

TEST(WriteBackNamespaces, AddsOneContextPerNamespaceAndKeepsTheCurrentOne) {
  WriteBackFixture f;
  ASSERT_FALSE(writeBackNamespaces(f.target(), {{"dev", "", 0, {}}, {"test", "", 0, {}}}));
  auto got = kube::LoadKubeconfigFile(f.path);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(got->currentContext, "unrelated");
  ASSERT_EQ(got->contexts.size(), 4u);
  for (const char* ns : {"dev", "test"}) {
    SCOPED_TRACE(ns);
    const auto& entry = support::ContextAt(*got, std::string("lab-") + ns);
    EXPECT_EQ(entry.cluster, "sup");
    EXPECT_EQ(entry.authInfo, "admin");
    EXPECT_EQ(entry.namespace_, ns);
  }
  EXPECT_EQ(got->authInfos.at("admin").token, "t0k3n");
  EXPECT_FALSE(std::filesystem::exists(f.path.string() + ".lock"));

  const std::string once = support::ReadAll(f.path);
  ASSERT_FALSE(writeBackNamespaces(f.target(), {{"dev", "", 0, {}}, {"test", "", 0, {}}}));
  EXPECT_EQ(support::ReadAll(f.path), once);
}

TEST(WriteBackNamespaces, AnEmptyListKeepsTheEntries) {
  WriteBackFixture f;
  ASSERT_FALSE(writeBackNamespaces(f.target(), {}));
  auto got = kube::LoadKubeconfigFile(f.path);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->contexts.size(), 3u);
  EXPECT_EQ(support::ContextAt(*got, "lab-dev").namespace_, "stale");
}

TEST(WriteBackNamespaces, FailuresLeaveTheFileUntouched) {
  WriteBackFixture f;
  f.context.ClusterOpts->Context = "missing";
  auto error = writeBackNamespaces(f.target(), {{"dev", "", 0, {}}});
  EXPECT_EQ(error.Message(), "unable to find context matching missing");
  EXPECT_EQ(support::ReadAll(f.path), kKubeconfig);
  EXPECT_FALSE(std::filesystem::exists(f.path.string() + ".lock"));

  f.context.ClusterOpts->Path = (f.dir / "absent").string();
  EXPECT_NE(writeBackNamespaces(f.target(), {}).Message().find("absent"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(f.dir / "absent"));
}

// A lock another program never lets go of: after the lock's wait the write-back fails naming
// it, and leaves the file, the lock and the directory as they were.
TEST(WriteBackNamespaces, FailsOnALockThatIsNeverReleased) {
  WriteBackFixture f;
  f.dir.Write("kube/config.lock", "");
  auto error = writeBackNamespaces(f.target(), records({"dev"}));
  EXPECT_EQ(error.Message().rfind("unable to lock kubeconfig " + f.path.string() + ": ", 0), 0u)
      << error.Message();
  EXPECT_EQ(support::ReadAll(f.path), kKubeconfig);
  EXPECT_TRUE(std::filesystem::exists(f.dir / "kube/config.lock"));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(f.path.parent_path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"config", "config.lock"}));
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
  std::thread writeBack([&] { result = writeBackNamespaces(f.target(), {{"dev", "", 0, {}}}); });
  // While the other program holds the lock the file stays as it was: a write-back that did not
  // wait would have put "lab-dev" in namespace "dev" there by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(support::ReadAll(f.path), kKubeconfig);
  // The other program changes the file, then lets go.
  auto config = kube::LoadKubeconfigFile(f.path);
  ASSERT_TRUE(config);
  config->contexts.Set("added-meanwhile", support::ContextAt(*config, "mgmt"));
  ASSERT_FALSE(kube::WriteKubeconfigFile(*config, f.path));
  ASSERT_FALSE(other->Release());
  writeBack.join();
  ASSERT_FALSE(result) << result.Message();
  auto got = kube::LoadKubeconfigFile(f.path);
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->contexts.contains("added-meanwhile"));
  EXPECT_EQ(support::ContextAt(*got, "lab-dev").namespace_, "dev");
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
      other.document.contexts.Set("added-meanwhile", support::ContextAt(other.document, "mgmt"));
      ASSERT_FALSE(kube::WriteKubeconfigFile(other.document, f.path));
    }
    support::DirEvents events(f.path.parent_path());
    ASSERT_TRUE(events.Ok());
    ASSERT_FALSE(writeBackNamespaces(f.target(), {{"dev", "", 0, {}}}, *loaded));
    std::vector<std::string> ofConfig;  // the events about the file and its lock
    std::set<std::string> temporaries;  // temporary files made and not yet gone
    bool released = false;
    for (const std::string& event : events.Take()) {
      const std::string name = event.substr(event.find(' ') + 1);
      if (name == "config" || name == "config.lock") ofConfig.push_back(event);
      released = released || event == "delete config.lock";
      if (name.find(".tmp-") == std::string::npos) continue;
      // The file made before the lock, unused once the file changed, goes before the lock too.
      EXPECT_FALSE(released) << event << " after the lock was released";
      if (event.starts_with("create ")) {
        temporaries.insert(name);
      } else {
        temporaries.erase(name);
      }
    }
    EXPECT_EQ(ofConfig, (std::vector<std::string>{"create config.lock", "moved-to config",
                                                  "delete config.lock"}));
    EXPECT_EQ(temporaries, std::set<std::string>{});
    auto got = kube::LoadKubeconfigFile(f.path);
    ASSERT_TRUE(got);
    EXPECT_EQ(support::ContextAt(*got, "lab-dev").namespace_, "dev");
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
    loaded->document.contexts.Set("in-memory-only", support::ContextAt(loaded->document, "mgmt"));
    if (changed) {
      auto other = kube::LoadKubeconfigFile(f.path);
      ASSERT_TRUE(other);
      other->contexts.Set("added-meanwhile", support::ContextAt(*other, "mgmt"));
      other->currentContext = "mgmt";
      ASSERT_FALSE(kube::WriteKubeconfigFile(*other, f.path));
    }
    ASSERT_FALSE(writeBackNamespaces(f.target(), {{"dev", "", 0, {}}}, *loaded));
    auto got = kube::LoadKubeconfigFile(f.path);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->contexts.contains("in-memory-only"), !changed);
    EXPECT_EQ(got->contexts.contains("added-meanwhile"), changed);
    EXPECT_EQ(got->currentContext, changed ? "mgmt" : "unrelated");
    EXPECT_EQ(support::ContextAt(*got, "lab-dev").namespace_, "dev");
    EXPECT_EQ(tempFiles(f.path), std::vector<std::string>{});
  }
}

// When another program changed the file between the write-back's read and its lock, everything
// the write-back takes from the file is worked out again from what the file holds under the
// lock: the management context's cluster and user, the stale contexts, the current context and
// every other entry. The result is byte for byte what a write-back that first read the changed
// file makes.
TEST(WriteBackNamespaces, WorksEverythingOutAgainFromAFileChangedMeanwhile) {
  struct Case {
    const char* what;
    std::function<void(kube::Kubeconfig&)> first;   // the file as the write-back first reads it
    std::function<void(kube::Kubeconfig&)> change;  // what the other program does then
    std::vector<std::string> contexts;              // the contexts afterwards
    std::string current;                            // the current context afterwards
    std::pair<std::string, std::string> clusterAndUser = {"sup", "admin"};  // of lab-dev
  };
  const auto withOld = [](kube::Kubeconfig& c) { c.contexts.Set("lab-old", generated("old")); };
  const Case cases[] = {
      {"the management context moved to another cluster and user",
       [](kube::Kubeconfig& c) {
         c.clusters["sup2"] = c.clusters.at("sup");
         c.authInfos["admin2"] = c.authInfos.at("admin");
         c.contexts.Set("lab-old", generated("old"));
         c.contexts.Set("lab-old2",
                        {.cluster = "sup2", .authInfo = "admin2", .namespace_ = "old2"});
       },
       [](kube::Kubeconfig& c) {
         support::EditContext(c, "mgmt", [&](kube::Context& e) { e.cluster = "sup2"; });
         support::EditContext(c, "mgmt", [&](kube::Context& e) { e.authInfo = "admin2"; });
       },
       {"lab-dev", "lab-old", "mgmt", "unrelated"},
       "unrelated",
       {"sup2", "admin2"}},
      {"only the management context's user changed",
       [](kube::Kubeconfig& c) {
         c.authInfos["admin2"] = c.authInfos.at("admin");
         c.contexts.Set("lab-old", generated("old"));
         c.contexts.Set("lab-old2", {.cluster = "sup", .authInfo = "admin2", .namespace_ = "old2"});
       },
       [](kube::Kubeconfig& c) {
         support::EditContext(c, "mgmt", [&](kube::Context& e) { e.authInfo = "admin2"; });
       },
       {"lab-dev", "lab-old", "mgmt", "unrelated"},
       "unrelated",
       {"sup", "admin2"}},
      {"only the management context's cluster changed",
       [](kube::Kubeconfig& c) {
         c.clusters["sup2"] = c.clusters.at("sup");
         c.contexts.Set("lab-old", generated("old"));
         c.contexts.Set("lab-old2", {.cluster = "sup2", .authInfo = "admin", .namespace_ = "old2"});
       },
       [](kube::Kubeconfig& c) {
         support::EditContext(c, "mgmt", [&](kube::Context& e) { e.cluster = "sup2"; });
       },
       {"lab-dev", "lab-old", "mgmt", "unrelated"},
       "unrelated",
       {"sup2", "admin"}},
      {"a stale context was deleted",
       [](kube::Kubeconfig& c) {
         c.contexts.Set("lab-old", generated("old"));
         c.contexts.Set("lab-gone", generated("gone"));
       },
       [](kube::Kubeconfig& c) { c.contexts.Add({.removed = {"lab-gone"}}); },
       {"lab-dev", "mgmt", "unrelated"},
       "unrelated"},
      {"a stale context got an extension",
       withOld,
       [](kube::Kubeconfig& c) {
         support::EditContext(c, "lab-old", [&](kube::Context& e) {
           e.extensions["x"] = kube::YamlValue::Str("y");
         });
       },
       {"lab-dev", "lab-old", "mgmt", "unrelated"},
       "unrelated"},
      {"a stale context moved to another user",
       withOld,
       [](kube::Kubeconfig& c) {
         support::EditContext(c, "lab-old", [&](kube::Context& e) { e.authInfo = "someone"; });
       },
       {"lab-dev", "lab-old", "mgmt", "unrelated"},
       "unrelated"},
      {"a stale context's namespace is its name's no more",
       withOld,
       [](kube::Kubeconfig& c) {
         support::EditContext(c, "lab-old", [&](kube::Context& e) { e.namespace_ = "older"; });
       },
       {"lab-dev", "lab-old", "mgmt", "unrelated"},
       "unrelated"},
      {"a new stale context appeared",
       withOld,
       [](kube::Kubeconfig& c) { c.contexts.Set("lab-new", generated("new")); },
       {"lab-dev", "mgmt", "unrelated"},
       "unrelated"},
      {"a stale context became the current context",
       withOld,
       [](kube::Kubeconfig& c) { c.currentContext = "lab-old"; },
       {"lab-dev", "lab-old", "mgmt", "unrelated"},
       "lab-old"},
      {"the current context, stale, is current no more",
       [](kube::Kubeconfig& c) {
         c.contexts.Set("lab-old", generated("old"));
         c.currentContext = "lab-old";
       },
       [](kube::Kubeconfig& c) { c.currentContext = "unrelated"; },
       {"lab-dev", "mgmt", "unrelated"},
       "unrelated"},
      {"the current context was unset",
       withOld,
       [](kube::Kubeconfig& c) { c.currentContext = ""; },
       {"lab-dev", "mgmt", "unrelated"},
       ""},
      {"other entries came and went",
       withOld,
       [](kube::Kubeconfig& c) {
         c.contexts.Add({.removed = {"unrelated"}});
         c.contexts.Set("added-meanwhile", support::ContextAt(c, "mgmt"));
         c.clusters["extra"].server = "https://10.0.0.2:6443";
         c.authInfos["extra"].token = "other";
         c.authInfos.at("admin").token = "n3w";
         c.currentContext = "mgmt";
       },
       {"added-meanwhile", "lab-dev", "mgmt"},
       "mgmt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBackFixture f;
    editFile(f.path, c.first);
    auto loaded = kube::ReadKubeconfigFile(f.path);
    ASSERT_TRUE(loaded) << loaded.error().Message();
    editFile(f.path, c.change);
    // What a write-back that read the changed file makes, in a copy of it.
    WriteBackFixture fresh;
    std::filesystem::copy_file(f.path, fresh.path,
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_FALSE(writeBackNamespaces(fresh.target(), records({"dev"}), {.reconcile = true}));

    ASSERT_FALSE(writeBackNamespaces(f.target(), records({"dev"}), *loaded, {.reconcile = true}));
    EXPECT_EQ(contextNames(f.path), c.contexts);
    auto got = kube::LoadKubeconfigFile(f.path);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->currentContext, c.current);
    const auto& dev = support::ContextAt(*got, "lab-dev");
    EXPECT_EQ(std::pair(dev.cluster, dev.authInfo), c.clusterAndUser);
    EXPECT_EQ(dev.namespace_, "dev");
    EXPECT_EQ(support::ReadAll(f.path), support::ReadAll(fresh.path));
    EXPECT_EQ(tempFiles(f.path), std::vector<std::string>{});
    EXPECT_FALSE(std::filesystem::exists(f.path.string() + ".lock"));
  }
}

// When the file another program left meanwhile cannot take the write-back (no management
// context any more, a broken document, no file), the write-back fails and leaves it as the
// other program left it, with no lock and no temporary file behind.
TEST(WriteBackNamespaces, FailsOnAFileChangedMeanwhileAndLeavesItAsItIs) {
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path&)> change;
    std::string error;  // the start of the message
  };
  const Case cases[] = {
      {"the management context was removed",
       [](const std::filesystem::path& path) {
         editFile(path, [](kube::Kubeconfig& c) { c.contexts.Add({.removed = {"mgmt"}}); });
       },
       "unable to find context matching mgmt"},
      {"the management context was renamed",
       [](const std::filesystem::path& path) {
         editFile(path, [](kube::Kubeconfig& c) {
           c.contexts.Set("mgmt2", support::ContextAt(c, "mgmt"));
           c.contexts.Add({.removed = {"mgmt"}});
         });
       },
       "unable to find context matching mgmt"},
      {"the file was broken",
       [](const std::filesystem::path& path) {
         std::ofstream(path, std::ios::trunc) << "contexts: 3\n";
       },
       "error loading config file \""},
      {"the file was removed",
       [](const std::filesystem::path& path) { std::filesystem::remove(path); }, "open "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBackFixture f;
    auto loaded = kube::ReadKubeconfigFile(f.path);
    ASSERT_TRUE(loaded) << loaded.error().Message();
    c.change(f.path);
    const bool exists = std::filesystem::exists(f.path);
    const std::string left = support::ReadAll(f.path);
    auto error = writeBackNamespaces(f.target(), records({"dev"}), *loaded, {.reconcile = true});
    EXPECT_EQ(error.Message().substr(0, c.error.size()), c.error) << error.Message();
    EXPECT_EQ(std::filesystem::exists(f.path), exists);
    EXPECT_EQ(support::ReadAll(f.path), left);
    EXPECT_EQ(tempFiles(f.path), std::vector<std::string>{});
    EXPECT_FALSE(std::filesystem::exists(f.path.string() + ".lock"));
  }
}

// When the merge into a file another program changed meanwhile cannot be written (its file
// system is full by then), the write-back fails saying why, and the file stays as the other
// program left it, with no lock and no temporary file behind. Run in a child inside a private
// mount namespace, on a small tmpfs.
TEST(WriteBackNamespaces, AMergeThatCannotBeWrittenLeavesTheChangedFileAsItIs) {
  std::string whyNot;
  auto mounts = support::MountNamespace::Make(whyNot);
  if (!mounts) GTEST_SKIP() << whyNot;
  WriteBackFixture f;
  const std::filesystem::path dir = f.path.parent_path();
  ASSERT_EQ(mounts->MountTmpfs(dir, "size=256k,mode=0755"), "");
  auto child = mounts->Run([&]() -> int {
    if (!(std::ofstream(f.path) << kKubeconfig)) return 10;
    auto loaded = kube::ReadKubeconfigFile(f.path);
    auto other = kube::KubeconfigLock::Acquire(f.path);
    if (!loaded || !other) return 11;
    base::Error result;
    std::thread writeBack(
        [&] { result = writeBackNamespaces(f.target(), records({"dev"}), *loaded); });
    // The write-back makes its new file, then waits for the lock.
    for (int round = 0; round < 1000 && tempFiles(f.path).empty(); ++round) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Meanwhile the other program makes the file larger than the one the write-back made, then
    // the file system fills up.
    auto config = kube::LoadKubeconfigFile(f.path);
    if (!config) return 12;
    for (int i = 0; i < 200; ++i) {
      config->contexts.Set("added-meanwhile-" + std::to_string(i),
                           support::ContextAt(*config, "mgmt"));
    }
    if (kube::WriteKubeconfigFile(*config, f.path)) return 13;
    const std::string left = support::ReadAll(f.path);
    {
      std::ofstream filler(dir / "filler", std::ios::binary);
      const std::string block(64 * 1024, 'x');
      for (int round = 0; round < 100 && filler; ++round) filler.write(block.data(), block.size());
      filler.flush();
    }
    if (other->Release()) return 14;
    writeBack.join();
    if (result.Message().rfind("unable to merge namespaces contexts to the kubeconfig path: ", 0) !=
            0 ||
        result.Message().find("No space left on device") == std::string::npos) {
      ::dprintf(2, "error: %s\n", result.Message().c_str());
      return 15;
    }
    if (support::ReadAll(f.path) != left) return 16;
    if (!tempFiles(f.path).empty()) return 17;
    if (std::filesystem::exists(f.path.string() + ".lock")) return 18;
    return 0;
  });
  EXPECT_EQ(child.exitCode, 0) << child.err;
}

// A run killed between writing its new file and renaming it leaves a temporary file named
// after its process id; the next run removes it, and only it.
TEST(WriteBackNamespaces, RemovesTemporaryFilesOfKilledRuns) {
  WriteBackFixture f;
  const pid_t dead = ::fork();
  ASSERT_GE(dead, 0);
  if (dead == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
  // Several of each kind, so that a walk that stopped at the first name it leaves alone would
  // miss some of the stale ones, whatever order the directory lists them in.
  std::vector<std::string> stale, kept;
  for (int i = 0; i < 8; ++i) {
    const std::string n = std::to_string(i);
    stale.push_back(".config.tmp-" + std::to_string(dead) + "-Ab12C" + n);
    kept.push_back(".config.tmp-" + std::to_string(::getppid()) + "-Ef34G" + n);  // alive
    kept.push_back(".config.tmp-" + std::to_string(::getpid()) + "-Mn78O" + n);   // this run
    kept.push_back(".config.tmp-Ij56K" + n);                                      // no pid
    kept.push_back(".config.tmp--Pq90R" + n);
    kept.push_back(".config.tmp-12x-St12U" + n);
    kept.push_back(".config.tmp-0-Vw34X" + n);
    f.dir.Write("kube/other-" + n, "not ours");  // names without the prefix
  }
  for (const auto& name : stale) f.dir.Write("kube/" + name, "partial");
  for (const auto& name : kept) f.dir.Write("kube/" + name, "partial");
  ASSERT_FALSE(writeBackNamespaces(f.target(), {{"dev", "", 0, {}}}));
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(tempFiles(f.path), kept);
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
      config.contexts.Set("lab-old", {.cluster = "sup", .authInfo = "admin", .namespace_ = "old"});
      if (c.extension)
        support::EditContext(config, "unrelated", [&](kube::Context& e) {
          e.extensions["x"] = kube::YamlValue::Str("y");
        });
    });
    auto loaded = kube::ReadKubeconfigFile(f.path);
    ASSERT_TRUE(loaded);
    if (c.changedMeanwhile) {
      edit([](kube::Kubeconfig& config) {
        config.contexts.Set("added-meanwhile", support::ContextAt(config, "mgmt"));
      });
    }
    ASSERT_FALSE(writeBackNamespaces(f.target(), c.records, *loaded, {.reconcile = true}));
    auto got = kube::LoadKubeconfigFile(f.path);
    ASSERT_TRUE(got);
    std::vector<std::string> names;
    for (const kube::ContextEntry& entry : got->contexts) names.emplace_back(entry.name);
    std::vector<std::string> want = {"lab-dev", "mgmt", "unrelated"};
    if (c.changedMeanwhile) want.insert(want.begin(), "added-meanwhile");
    EXPECT_EQ(names, want);
    EXPECT_EQ(support::ContextAt(*got, "lab-dev").namespace_, c.records.empty() ? "stale" : "dev");
    EXPECT_EQ(got->currentContext, "unrelated");
    EXPECT_EQ(support::ContextAt(*got, "unrelated").extensions.size(), c.extension ? 1u : 0u);
  }
}

// A dry run takes no lock, makes no temporary file and removes none, and writes nothing; it
// counts each kind apart (here 3 to add, 6 to change, 2 unchanged and 4 to remove, so that no
// two counts can stand for each other) and, at debug level, names them. The real run then does
// what it said.
TEST(WriteBackNamespaces, DryRunCountsEachKindApartAndTouchesNothing) {
  WriteBackFixture f;
  const kube::YamlValue value = kube::YamlValue::Str("v");
  editFile(f.path, [&](kube::Kubeconfig& config) {
    for (const char* ns :
         {"c1", "c2", "c3", "c4", "c5", "c6", "u1", "u2", "r1", "r2", "r3", "r4"}) {
      config.contexts.Set(std::string("lab-") + ns, generated(ns));
    }
    support::EditContext(config, "lab-c1", [&](kube::Context& e) { e.cluster = "other"; });
    support::EditContext(config, "lab-c2", [&](kube::Context& e) { e.authInfo = "other"; });
    support::EditContext(config, "lab-c3", [&](kube::Context& e) { e.namespace_ = "elsewhere"; });
    support::EditContext(config, "lab-c4", [&](kube::Context& e) { e.extensions["x"] = value; });
    support::EditContext(config, "lab-c5", [&](kube::Context& e) { e.unknown["k"] = value; });
    support::EditContext(config, "lab-c6", [&](kube::Context& e) { e.entryUnknown["k"] = value; });
    config.contexts.Set("lab-here", generated("here"));  // stale but the current context
    config.currentContext = "lab-here";
  });
  const std::string before = support::ReadAll(f.path);
  // A temporary file a killed run left: a real run removes it, a dry run leaves it.
  const pid_t dead = ::fork();
  ASSERT_GE(dead, 0);
  if (dead == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
  const std::string leftover = ".config.tmp-" + std::to_string(dead) + "-Ab12Cd";
  f.dir.Write("kube/" + leftover, "partial");
  const auto listed =
      records({"a2", "c1", "c2", "c3", "c4", "c5", "c6", "u1", "u2", "a1", "a3", "a1", "u2", "c1"});
  const std::string head = "kubeconfig " + f.path.string() +
                           " (dry run, not written): 3 to add, 6 to change, 2 unchanged";
  const std::string names =
      "  add lab-a1\n  add lab-a2\n  add lab-a3\n"
      "  change lab-c1\n  change lab-c2\n  change lab-c3\n  change lab-c4\n  change lab-c5\n"
      "  change lab-c6\n"
      "  unchanged lab-u1\n  unchanged lab-u2\n";
  const std::string removed =
      "  remove lab-r1\n  remove lab-r2\n  remove lab-r3\n  remove lab-r4\n";
  struct Case {
    bool reconcile;
    std::int64_t level;
    std::string want;
  };
  const Case cases[] = {
      {false, runtime::LevelledLogger::kDefaultLevel, head + "\n"},
      {true, runtime::LevelledLogger::kDefaultLevel, head + ", 4 to remove\n"},
      {false, runtime::LevelledLogger::kDebugLevel, head + "\n" + names},
      {true, runtime::LevelledLogger::kDebugLevel, head + ", 4 to remove\n" + names + removed},
  };
  support::DirEvents events(f.path.parent_path());
  ASSERT_TRUE(events.Ok());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    CapturedLog log(c.level);
    std::ostringstream summary;
    ASSERT_FALSE(writeBackNamespaces(
        f.target(), listed, {.reconcile = c.reconcile, .dryRun = true, .summary = &summary}));
    EXPECT_EQ(summary.str(), c.want);
    // What staleContexts logs at debug level shows that reconciling worked it out.
    EXPECT_EQ(log.Text().find("Keeping the kubeconfig context lab-here") != std::string::npos,
              c.reconcile && c.level >= runtime::LevelledLogger::kDebugLevel)
        << log.Text();
  }
  // No summary asked for: nothing to say, and still nothing done.
  ASSERT_FALSE(writeBackNamespaces(f.target(), listed, {.reconcile = true, .dryRun = true}));
  // Not a lock, not a temporary file, not a removal: no entry of the directory came or went.
  EXPECT_EQ(events.Take(), std::vector<std::string>{});
  EXPECT_EQ(support::ReadAll(f.path), before);
  EXPECT_EQ(tempFiles(f.path), std::vector<std::string>{leftover});

  // A lock another program holds: a dry run does not fail on it (taking it would, after the
  // lock's wait).
  f.dir.Write("kube/config.lock", "");
  std::ostringstream summary;
  ASSERT_FALSE(writeBackNamespaces(f.target(), listed, {.dryRun = true, .summary = &summary}));
  EXPECT_EQ(summary.str(), head + "\n");
  EXPECT_EQ(support::ReadAll(f.path), before);
  std::filesystem::remove(f.dir / "kube/config.lock");

  ASSERT_FALSE(writeBackNamespaces(f.target(), listed, {.reconcile = true}));
  EXPECT_EQ(contextNames(f.path),
            (std::vector<std::string>{"lab-a1", "lab-a2", "lab-a3", "lab-c1", "lab-c2", "lab-c3",
                                      "lab-c4", "lab-c5", "lab-c6", "lab-dev", "lab-here", "lab-u1",
                                      "lab-u2", "mgmt", "unrelated"}));
  auto got = kube::LoadKubeconfigFile(f.path);
  ASSERT_TRUE(got);
  for (const char* ns : {"a1", "a2", "a3", "c1", "c2", "c3", "c4", "c5", "c6", "u1", "u2"}) {
    SCOPED_TRACE(ns);
    const auto& entry = support::ContextAt(*got, std::string("lab-") + ns);
    EXPECT_EQ(entry.cluster, "sup");
    EXPECT_EQ(entry.authInfo, "admin");
    EXPECT_EQ(entry.namespace_, ns);
    EXPECT_TRUE(entry.extensions.empty() && entry.unknown.empty() && entry.entryUnknown.empty());
  }
  EXPECT_EQ(got->currentContext, "lab-here");
}

// Every way an existing context can differ from what the write-back would put under its name
// is a change; only the very same entry is unchanged.
TEST(WriteBackNamespaces, DryRunCountsEveryDifferenceAsAChange) {
  struct Case {
    const char* why;
    std::function<void(kube::Kubeconfig&)> change;
    const char* counts;
  };
  const kube::YamlValue value = kube::YamlValue::Str("v");
  const Case cases[] = {
      {"the same entry", [](kube::Kubeconfig&) {}, "0 to add, 0 to change, 1 unchanged"},
      {"absent", [](kube::Kubeconfig& c) { c.contexts.Add({.removed = {"lab-x"}}); },
       "1 to add, 0 to change, 0 unchanged"},
      {"cluster",
       [](kube::Kubeconfig& c) {
         support::EditContext(c, "lab-x", [&](kube::Context& e) { e.cluster = "other"; });
       },
       "0 to add, 1 to change, 0 unchanged"},
      {"user",
       [](kube::Kubeconfig& c) {
         support::EditContext(c, "lab-x", [&](kube::Context& e) { e.authInfo = "other"; });
       },
       "0 to add, 1 to change, 0 unchanged"},
      {"namespace",
       [](kube::Kubeconfig& c) {
         support::EditContext(c, "lab-x", [&](kube::Context& e) { e.namespace_ = "y"; });
       },
       "0 to add, 1 to change, 0 unchanged"},
      {"no namespace",
       [](kube::Kubeconfig& c) {
         support::EditContext(c, "lab-x", [&](kube::Context& e) { e.namespace_ = ""; });
       },
       "0 to add, 1 to change, 0 unchanged"},
      {"extension",
       [&](kube::Kubeconfig& c) {
         support::EditContext(c, "lab-x", [&](kube::Context& e) { e.extensions["e"] = value; });
       },
       "0 to add, 1 to change, 0 unchanged"},
      {"unknown key",
       [&](kube::Kubeconfig& c) {
         support::EditContext(c, "lab-x", [&](kube::Context& e) { e.unknown["k"] = value; });
       },
       "0 to add, 1 to change, 0 unchanged"},
      {"unknown key beside the context",
       [&](kube::Kubeconfig& c) {
         support::EditContext(c, "lab-x", [&](kube::Context& e) { e.entryUnknown["k"] = value; });
       },
       "0 to add, 1 to change, 0 unchanged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    WriteBackFixture f;
    editFile(f.path, [&](kube::Kubeconfig& config) {
      config.contexts.Set("lab-x", generated("x"));
      c.change(config);
    });
    const std::string before = support::ReadAll(f.path);
    std::ostringstream summary;
    ASSERT_FALSE(
        writeBackNamespaces(f.target(), records({"x"}), {.dryRun = true, .summary = &summary}));
    EXPECT_EQ(summary.str(),
              "kubeconfig " + f.path.string() + " (dry run, not written): " + c.counts + "\n");
    EXPECT_EQ(support::ReadAll(f.path), before);
  }
}

// A dry run fails as the write-back would, without a word of summary.
TEST(WriteBackNamespaces, DryRunFailsWithoutTheManagementContext) {
  WriteBackFixture f;
  f.context.ClusterOpts->Context = "missing";
  std::ostringstream summary;
  auto error =
      writeBackNamespaces(f.target(), records({"dev"}), {.dryRun = true, .summary = &summary});
  EXPECT_EQ(error.Message(), "unable to find context matching missing");
  EXPECT_EQ(summary.str(), "");
}

// A name or path that is not plain printable ASCII is quoted in the summary.
TEST(WriteBackNamespaces, DryRunQuotesNamesThatAreNotPlain) {
  support::TempDir dir;
  const auto path = dir.Write("a b/config", kKubeconfig);
  runtime::Context context;
  context.Name = "lab";
  context.ClusterOpts = runtime::ClusterServer{.Path = path.string(), .Context = "mgmt"};
  CapturedLog log(runtime::LevelledLogger::kDebugLevel);
  std::ostringstream summary;
  ASSERT_FALSE(writeBackNamespaces(*SupervisorTargetOf(context),
                                   records({"a b", "q\"", "t\x7f", "plain~"}),
                                   {.dryRun = true, .summary = &summary}));
  EXPECT_EQ(summary.str(), "kubeconfig \"" + path.string() +
                               "\" (dry run, not written): 4 to add, 0 to change, 0 unchanged\n"
                               "  add \"lab-a b\"\n"
                               "  add lab-plain~\n"
                               "  add \"lab-q\\\"\"\n"
                               "  add \"lab-t\\x7f\"\n");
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
  config.contexts.Set("lab-gone", with("gone"));    // removed
  config.contexts.Set("lab-", with(""));            // removed: the shape of an empty namespace
  config.contexts.Set("lab-dev", with("dev"));      // listed
  config.contexts.Set("lab-admin", with("admin"));  // the management context itself
  config.contexts.Set("lab-here", with("here"));    // the current context
  config.contexts.Set("lab-x", with("y"));          // name and namespace differ
  config.contexts.Set("lab-z", with("z"));
  support::EditContext(config, "lab-z",
                       [&](kube::Context& e) { e.authInfo = "other"; });  // another user
  config.contexts.Set("lab-w", with("w"));
  support::EditContext(config, "lab-w", [&](kube::Context& e) {
    e.entryUnknown["k"] = kube::YamlValue::Str("v");
  });                                              // an extra field
  config.contexts.Set("lab2-gone", with("gone"));  // not this CLI context's
  config.currentContext = "lab-here";
  runtime::Context context;
  context.Name = "lab";
  context.ClusterOpts = runtime::ClusterServer{.Context = "lab-admin"};
  kube::ContextBatch batch{
      .prefix = "lab-", .cluster = "sup", .authInfo = "admin", .namespaces = {"dev"}};
  EXPECT_EQ(staleContexts(*SupervisorTargetOf(context), config, batch),
            (std::vector<std::string_view>{"lab-", "lab-gone"}));
}

// Each rule of the generated shape alone: every case differs from the generated shape of
// "lab-gone" (its own namespace, the batch's cluster and user, no other field, namespace not
// listed) in one way only, so that a reconcile that gets that one rule wrong removes a context
// that must stay or keeps one that must go. The current context and the management context are
// of the generated shape in every case and stay in every case.
TEST(StaleContexts, EachRuleOfTheGeneratedShapeDecidesAlone) {
  struct Case {
    const char* why;
    std::string name;
    std::function<void(kube::Context&)> change;
    bool stale;
  };
  const kube::YamlValue value = kube::YamlValue::Str("v");
  const Case cases[] = {
      {"the generated shape", "lab-gone", [](kube::Context&) {}, true},
      {"another cluster", "lab-gone", [](kube::Context& c) { c.cluster = "other"; }, false},
      {"no cluster", "lab-gone", [](kube::Context& c) { c.cluster = ""; }, false},
      {"another user", "lab-gone", [](kube::Context& c) { c.authInfo = "other"; }, false},
      {"no user", "lab-gone", [](kube::Context& c) { c.authInfo = ""; }, false},
      {"the management context's user as cluster", "lab-gone",
       [](kube::Context& c) { std::swap(c.cluster, c.authInfo); }, false},
      {"an extension", "lab-gone", [&](kube::Context& c) { c.extensions["x"] = value; }, false},
      {"an unknown key in the context", "lab-gone",
       [&](kube::Context& c) { c.unknown["k"] = value; }, false},
      {"an unknown key beside the context", "lab-gone",
       [&](kube::Context& c) { c.entryUnknown["k"] = value; }, false},
      {"a listed namespace", "lab-dev", [](kube::Context& c) { c.namespace_ = "dev"; }, false},
      {"a namespace longer than the name's", "lab-gone",
       [](kube::Context& c) { c.namespace_ = "gone2"; }, false},
      {"a namespace shorter than the name's", "lab-gone2", [](kube::Context&) {}, false},
      {"the name in another case", "lab-Gone", [](kube::Context&) {}, false},
      {"no namespace under a longer name", "lab-gone", [](kube::Context& c) { c.namespace_ = ""; },
       false},
      {"another CLI context's prefix", "lab2-gone", [](kube::Context&) {}, false},
      {"the prefix without its dash", "labgone", [](kube::Context&) {}, false},
      {"the name equal to the prefix, no namespace", "lab-",
       [](kube::Context& c) { c.namespace_ = ""; }, true},
      {"the name equal to the prefix, a namespace", "lab-", [](kube::Context&) {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    kube::Kubeconfig config;
    config.contexts.Set("lab-here", generated("here"));
    config.contexts.Set("lab-mgmt", generated("mgmt"));
    config.currentContext = "lab-here";
    kube::Context entry = generated("gone");
    c.change(entry);
    config.contexts.Set(c.name, entry);
    runtime::Context context;
    context.Name = "lab";
    context.ClusterOpts = runtime::ClusterServer{.Context = "lab-mgmt"};
    const kube::ContextBatch batch{
        .prefix = "lab-", .cluster = "sup", .authInfo = "admin", .namespaces = {"dev"}};
    CapturedLog log(runtime::LevelledLogger::kDebugLevel);
    EXPECT_EQ(staleContexts(*SupervisorTargetOf(context), config, batch),
              c.stale ? std::vector<std::string_view>{c.name} : std::vector<std::string_view>{});
    EXPECT_NE(log.Text().find("▶  Keeping the kubeconfig context lab-here, whose namespace is no "
                              "longer listed: it is the current context\n"),
              std::string::npos)
        << log.Text();
    EXPECT_NE(log.Text().find("▶  Keeping the kubeconfig context lab-mgmt, whose namespace is no "
                              "longer listed: it is the management context\n"),
              std::string::npos)
        << log.Text();
    EXPECT_EQ(log.Text().find("Stale kubeconfig context " + c.name + ":") != std::string::npos,
              c.stale)
        << log.Text();
  }
}

// The names that begin with the prefix are a range of the sorted map: the walk starts at the
// name equal to the prefix and stops at the first name past it, whatever lies around it.
TEST(StaleContexts, WalksExactlyTheNamesThatBeginWithThePrefix) {
  kube::Kubeconfig config;
  // Before the range (',' sorts just before '-'), and after it ('.' just after): each would be
  // stale if it began with the prefix, read from the prefix's length on.
  for (const char* name : {"kab-x", "la", "lab", "lab,x", "lab+x", "laa-x", "lab.x", "lab0x",
                           "lab_x", "lac-x", "lab\xffx", "mab-x"}) {
    config.contexts.Set(name, generated("x"));
  }
  config.contexts.Set("lab", generated(""));
  // In the range.
  config.contexts.Set("lab-", generated(""));            // stale: an empty namespace
  config.contexts.Set("lab--x", generated("-x"));        // stale
  config.contexts.Set("lab-lab-", generated("lab-"));    // stale: the prefix in its namespace
  config.contexts.Set("lab-lab-x", generated("lab-x"));  // stale
  config.contexts.Set("lab-lab-listed", generated("lab-listed"));  // listed
  config.contexts.Set("lab-listed", generated("listed"));  // stale: only "lab-listed" is listed
  config.contexts.Set("lab-x", generated("lab-x"));        // the name is not its namespace's
  config.contexts.Set("lab-\x7f", generated("\x7f"));      // stale
  config.contexts.Set("lab-\xff", generated("\xff"));      // stale: the range's last name
  runtime::Context context;
  context.Name = "lab";
  context.ClusterOpts = runtime::ClusterServer{.Context = "mgmt"};
  const kube::ContextBatch batch{
      .prefix = "lab-", .cluster = "sup", .authInfo = "admin", .namespaces = {"lab-listed"}};
  EXPECT_EQ(staleContexts(*SupervisorTargetOf(context), config, batch),
            (std::vector<std::string_view>{"lab-", "lab--x", "lab-lab-", "lab-lab-x", "lab-listed",
                                           "lab-\x7f", "lab-\xff"}));
  // Only the range: without it, nothing.
  kube::Kubeconfig outside = config;
  std::vector<std::string_view> inRange;
  for (const kube::ContextEntry& entry : config.contexts) {
    if (entry.name.starts_with("lab-")) inRange.push_back(entry.name);
  }
  outside.contexts.Add({.removed = inRange});
  EXPECT_EQ(staleContexts(*SupervisorTargetOf(context), outside, batch),
            std::vector<std::string_view>{});
}

TEST(GetClusterAndUserForManagementCluster, ReadsTheFileAfresh) {
  WriteBackFixture f;
  auto got = getClusterAndUserForManagementCluster(f.target());
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(*got, (std::pair<std::string, std::string>{"sup", "admin"}));
  f.context.ClusterOpts->Path = (f.dir / "absent").string();
  auto missing = getClusterAndUserForManagementCluster(f.target());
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
