// Default file, merge without switching context, and the kubeconfig lock.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kube/kubeconfig/kubeconfig.hpp"
#include "support/dir_events.hpp"
#include "support/kubeconfig_contexts.hpp"
#include "support/kubectl.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

// The two fixtures both define a cluster "shared" with different servers, and each also holds
// names the other lacks. A test can therefore tell whether the old document was replaced or
// combined entry by entry: "old" survives only in the second case.
constexpr const char* kExisting = R"(apiVersion: v1
clusters:
- cluster:
    server: https://old
  name: old
- cluster:
    server: https://shared-old
  name: shared
contexts:
- context:
    cluster: old
    user: old
  name: old
current-context: old
kind: Config
users:
- name: old
  user:
    token: old
)";

constexpr const char* kIncoming = R"(apiVersion: v1
clusters:
- cluster:
    server: https://shared-new
  name: shared
contexts:
- context:
    cluster: shared
    namespace: dev
    user: new
  name: lab-dev
current-context: lab-dev
kind: Config
users:
- name: new
  user:
    token: new
)";

// Only b and c are created, as empty files, while a and z stay missing. An existing but empty file
// therefore counts as found. With "a:a:c" the repeated missing entry is passed over and c wins;
// with "a:z" nothing exists, so the first entry is the answer.
TEST(GetDefaultKubeConfigFile, FollowsKubeconfigThenHome) {
  support::TempDir dir;
  fs::path a = dir / "a", b = dir.Write("b", ""), c = dir.Write("c", "");
  support::ScopedEnv home("HOME", (dir / "home").string());
  struct Case {
    std::optional<std::string> env;
    fs::path want;
  };
  const Case cases[] = {
      {std::nullopt, dir / "home/.kube/config"},
      {"", dir / "home/.kube/config"},
      {a.string(), a},                               // missing but the only one
      {a.string() + ":" + b.string(), b},            // first existing
      {"::" + c.string() + ":" + b.string(), c},     // empty entries skipped
      {a.string() + ":" + (dir / "z").string(), a},  // none exists: the first
      {a.string() + ":" + a.string() + ":" + c.string(), c},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.env.value_or("<unset>"));
    // An unset variable and one set to the empty string are separate cases with the same expected
    // result, the path under HOME. The override lasts for one turn of the loop, so no case sees
    // the value of the one before.
    support::ScopedEnv env("KUBECONFIG", t.env);
    EXPECT_EQ(kube::GetDefaultKubeConfigFile(), t.want);
  }
}

TEST(MergeKubeConfigWithoutSwitchContext, ResultIsNewDocumentWithFilesCurrentContext) {
  support::TempDir dir;
  fs::path path = dir.Write("config", kExisting);
  // The watch starts after the kubeconfig is written, so that first creation is not among the
  // events compared below.
  support::DirEvents events(dir.Path());
  ASSERT_TRUE(events.Ok());
  // A returned error converts to true when it holds a failure, so ASSERT_FALSE here means the
  // merge succeeded.
  ASSERT_FALSE(kube::MergeKubeConfigWithoutSwitchContext(kIncoming, path));
  // The lock is held until the merged file is in place.
  EXPECT_EQ(
      events.Take({"config", "config.lock"}),
      (std::vector<std::string>{"create config.lock", "moved-to config", "delete config.lock"}));
  auto merged = kube::LoadKubeconfigFile(path);
  ASSERT_TRUE(merged) << merged.error().Message();
  EXPECT_EQ(merged->currentContext, "old");
  // The expected document is the incoming one with a single field changed. Comparing its
  // serialized text with the whole file shows that nothing else of the old document was carried
  // over.
  auto want = kube::LoadKubeconfig(kIncoming);
  want->currentContext = "old";
  EXPECT_EQ(support::ReadAll(path), kube::SerializeKubeconfig(*want));
  EXPECT_FALSE(merged->clusters.contains("old"));
  EXPECT_EQ(merged->clusters.at("shared").server, "https://shared-new");
  EXPECT_FALSE(fs::exists(dir / "config.lock"));
}

// With no file there is no current context to keep, so the incoming "lab-dev" stands. The missing
// parent directories new/dir are made on the way.
TEST(MergeKubeConfigWithoutSwitchContext, MissingFileGetsNewDocumentAsIs) {
  support::TempDir dir;
  fs::path path = dir / "new/dir/config";
  ASSERT_FALSE(kube::MergeKubeConfigWithoutSwitchContext(kIncoming, path));
  auto merged = kube::LoadKubeconfigFile(path);
  ASSERT_TRUE(merged) << merged.error().Message();
  EXPECT_EQ(merged->currentContext, "lab-dev");
  EXPECT_EQ(support::ContextAt(*merged, "lab-dev").namespace_, "dev");
}

TEST(MergeKubeConfigWithoutSwitchContext, EmptyPathMeansDefaultFile) {
  support::TempDir dir;
  fs::path path = dir.Write("config", kExisting);
  support::ScopedEnv env("KUBECONFIG", path.string());
  ASSERT_FALSE(kube::MergeKubeConfigWithoutSwitchContext(kIncoming, ""));
  EXPECT_NE(support::ReadAll(path).find("lab-dev"), std::string::npos);
}

// Covers input that does not parse, an existing file that does not parse, and one that parses but
// names the same context twice. Each must fail before anything is written, and the lock must be
// given up on these paths too.
TEST(MergeKubeConfigWithoutSwitchContext, FailuresLeaveFileUntouched) {
  struct Case {
    std::string existing, incoming, want;
  };
  const Case cases[] = {
      {kExisting, "clusters: 3\n",
       "unable to load kubeconfig: clusters: expected a list, got \"3\""},
      {"users: [\n", kIncoming, "unable to load kube config: error loading config file \""},
      {"contexts:\n- name: a\n- name: a\n", kIncoming,
       "unable to load kube config: error loading config file \""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    support::TempDir dir;
    fs::path path = dir.Write("config", c.existing);
    base::Error err = kube::MergeKubeConfigWithoutSwitchContext(c.incoming, path);
    // Only the start of the message is compared, because the text for a bad existing file goes on
    // with a path that differs on every run.
    EXPECT_EQ(err.Message().substr(0, c.want.size()), c.want);
    EXPECT_EQ(support::ReadAll(path), c.existing);
    EXPECT_FALSE(fs::exists(dir / "config.lock"));
  }
}

// A lock that cannot be taken (its directory cannot be made: a file stands in the way) fails
// the merge with the lock's own error, and nothing is written.
TEST(MergeKubeConfigWithoutSwitchContext, LockThatCannotBeTakenFailsTheMerge) {
  support::TempDir dir;
  const fs::path blocker = dir.Write("blocker", "a file, not a directory");
  base::Error err = kube::MergeKubeConfigWithoutSwitchContext(kIncoming, blocker / "config");
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "mkdir " + blocker.string() + ": not a directory");
  EXPECT_EQ(support::ReadAll(blocker), "a file, not a directory");
}

// An empty lock file names no owner, so it is never taken over: the merge waits for it and then
// fails.
TEST(KubeconfigLock, LeftoverLockFailsNamingItAndHowToRemoveIt) {
  support::TempDir dir;
  fs::path path = dir.Write("config", kExisting);
  dir.Write("config.lock", "");
  base::Error err = kube::MergeKubeConfigWithoutSwitchContext(kIncoming, path);
  std::string lock = (dir / "config.lock").string();
  EXPECT_NE(err.Message().find("open " + lock + ": file exists"), std::string::npos)
      << err.Message();
  EXPECT_NE(err.Message().find("rm " + lock), std::string::npos) << err.Message();
  EXPECT_EQ(support::ReadAll(path), kExisting);
  EXPECT_TRUE(fs::exists(lock));  // someone else's: not ours to remove
}

TEST(KubeconfigLock, HeldLockExcludesKubectlAndOtherHolders) {
  support::TempDir dir;
  fs::path path = dir.Write("config", kExisting);
  auto lock = kube::KubeconfigLock::Acquire(path);
  ASSERT_TRUE(lock) << lock.error().Message();
  // The kubectl half runs only where a usable kubectl is found; the checks on a second holder
  // below run everywhere.
  if (support::KubectlUnusable(20).empty()) {
    auto kubectl = support::RunProcess({support::KubectlPath(), "--kubeconfig", path.string(),
                                        "config", "set-context", "x", "--cluster=old"});
    EXPECT_NE(kubectl.exitCode, 0);
    EXPECT_NE(kubectl.err.find("config.lock: file exists"), std::string::npos) << kubectl.err;
  }
  // This attempt is expected to fail, so a short wait keeps the test quick.
  auto second = kube::KubeconfigLock::Acquire(path, std::chrono::milliseconds(50));
  EXPECT_FALSE(second);
  EXPECT_FALSE(lock->Release());
  EXPECT_FALSE(fs::exists(lock->LockFile()));
  // Releasing must leave the path free for a new holder, not just delete the file.
  EXPECT_TRUE(kube::KubeconfigLock::Acquire(path, std::chrono::milliseconds(50)));
}

// Each process adds its own contexts one read-modify-write at a time.
int addContexts(const fs::path& path, const std::string& prefix, int count) {
  for (int i = 0; i < count; ++i) {
    // The lock is taken before the load and held through the write. If the load came first, two
    // processes could read the same document and the later write would drop the other's context.
    // The long wait leaves room for the other two processes' turns.
    auto lock = kube::KubeconfigLock::Acquire(path, std::chrono::seconds(20));
    // Each failing step has its own return value, which becomes the child's exit code and shows up
    // in the parent's failure message.
    if (!lock) return 2;
    auto config = kube::LoadKubeconfigFile(path);
    if (!config) return 3;
    config->contexts.Set(prefix + std::to_string(i), {.cluster = "old", .authInfo = "old"});
    // This variant is handed the lock already held; the plain merge would try to take it again and
    // wait on its own process.
    if (kube::MergeKubeConfigWithoutSwitchContextLocked(std::move(*config), {}, *lock)) return 4;
  }
  return 0;
}

TEST(KubeconfigLock, ConcurrentReadModifyWritesLoseNothing) {
  support::TempDir dir;
  fs::path path = dir.Write("config", kExisting);
  constexpr int kEach = 40;
  std::vector<pid_t> children;
  for (const char* prefix : {"a-", "b-", "c-"}) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child leaves through _exit, so it never returns into the test framework or runs the
    // destructors of objects it shares by copy with the parent, such as the temporary directory.
    if (pid == 0) {
      ::alarm(60);  // never outlive a wedged test
      ::_exit(addContexts(path, prefix, kEach));
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The exit code is meaningful only after a normal exit, so a child ended by a signal, the
    // alarm included, fails here as well.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  auto config = kube::LoadKubeconfigFile(path);
  ASSERT_TRUE(config) << config.error().Message();
  // The original "old" context plus 40 from each of three children makes 121. The prefixes keep
  // the names apart, so a smaller count means one write overwrote another.
  EXPECT_EQ(config->contexts.size(), 1u + 3 * kEach);
  EXPECT_EQ(config->currentContext, "old");
}

}  // namespace
