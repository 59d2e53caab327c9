// How `namespaces get` rewrites the kubeconfig: --reconcile, --dry-run, a kubeconfig that is a
// bind-mounted file, and a full file system under it.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include "e2e_fixture.hpp"
#include "kube/kubeconfig/kubeconfig.hpp"
#include "support/dir_events.hpp"
#include "support/kubeconfig_contexts.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using support::FakeCluster;
using Names = std::vector<std::string>;

std::string replyOf(const std::string& host, const Names& namespaces) {
  std::vector<support::FakeNamespace> records;
  for (const auto& name : namespaces) records.push_back({name, host, 6443, {host}});
  return support::WorkloadsReply(records);
}

struct Fixture {
  Fixture(const std::string& address, const Names& namespaces)
      : address(address),
        cluster(address, 443, {.workloadsBody = replyOf(address, namespaces)}),
        home(cluster) {
    home.UseSupervisor("https://" + address);
  }
  void Reply(const Names& namespaces) {
    cluster.Update(
        [&](support::FakeClusterConfig& c) { c.workloadsBody = replyOf(address, namespaces); });
  }
  // Changes the kubeconfig as another program would.
  void Edit(const std::function<void(kube::Kubeconfig&)>& change) const {
    auto config = kube::LoadKubeconfigFile(home.Kubeconfig());
    ASSERT_TRUE(config) << config.error().Message();
    change(*config);
    ASSERT_FALSE(kube::WriteKubeconfigFile(*config, home.Kubeconfig()));
  }
  Names Contexts() const {
    auto config = kube::LoadKubeconfigFile(home.Kubeconfig());
    EXPECT_TRUE(config) << config.error().Message();
    Names names;
    if (config) {
      for (const kube::ContextEntry& entry : config->contexts) names.emplace_back(entry.name);
    }
    return names;
  }
  std::string address;
  FakeCluster cluster;
  Home home;
};

// A context of the shape the write-back generates, on the fixture's cluster and user.
kube::Context generated(const std::string& ns) {
  kube::Context c;
  c.cluster = "lab-cluster";
  c.authInfo = "lab-user";
  c.namespace_ = ns;
  return c;
}

// The names in `dir` (as the process that lists it sees them).
Names listDir(const fs::path& dir) {
  Names names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Reconcile, RemovesOnlyTheStaleGeneratedContexts) {
  Fixture f("127.0.0.221", {"dev", "test"});
  ASSERT_EQ(f.home.Run({"get"}).exitCode, 0);
  f.Edit([](kube::Kubeconfig& config) {
    config.contexts.Set("lab-gone", generated("gone"));  // stale: goes
    config.contexts.Set("lab-current", generated("current"));
    config.currentContext = "lab-current";  // stale, but the current context: stays
    auto otherUser = generated("other");
    otherUser.authInfo = "someone-else";
    config.contexts.Set("lab-other", otherUser);
    auto extra = generated("extra");
    extra.unknown["note"] = kube::YamlValue::Str("kept by hand");
    config.contexts.Set("lab-extra", extra);
    config.contexts.Set("lab-renamed", generated("elsewhere"));  // name not "lab-<namespace>"
    config.contexts.Set("other-gone", generated("gone"));        // another CLI context's prefix
  });
  f.Reply({"dev"});

  // Without the flag the write-back only ever adds.
  ASSERT_EQ(f.home.Run({"get"}).exitCode, 0);
  const Names everything = {"lab",       "lab-current", "lab-dev",  "lab-extra", "lab-gone",
                            "lab-other", "lab-renamed", "lab-test", "other-gone"};
  EXPECT_EQ(f.Contexts(), everything);

  auto got = f.home.Run({"get", "--reconcile", "-v", "4"});
  ASSERT_EQ(got.exitCode, 0) << got.err << got.out;
  EXPECT_EQ(f.Contexts(), (Names{"lab", "lab-current", "lab-dev", "lab-extra", "lab-other",
                                 "lab-renamed", "other-gone"}));
  EXPECT_NE(got.out.find("▶  Keeping the kubeconfig context lab-current, whose namespace is no "
                         "longer listed: it is the current context"),
            std::string::npos)
      << got.out;
  auto config = kube::LoadKubeconfigFile(f.home.Kubeconfig());
  ASSERT_TRUE(config);
  EXPECT_EQ(config->currentContext, "lab-current");
  EXPECT_EQ(support::ContextAt(*config, "lab-extra").unknown.size(), 1u);
  EXPECT_EQ(config->authInfos.size(), 1u);
  EXPECT_EQ(config->clusters.size(), 1u);
  EXPECT_EQ(listDir(f.home.Kubeconfig().parent_path()), Names{"config"});
}

// The counts differ from each other (1 to add, 2 to change, 3 unchanged, 4 to remove), so that
// none can stand for another; the directory is watched for a lock or temporary file.
TEST(DryRun, ReportsWhatWouldChangeAndWritesNothing) {
  Fixture f("127.0.0.222", {"dev", "test", "k1", "k2", "k3"});
  ASSERT_EQ(f.home.Run({"get"}).exitCode, 0);
  f.Edit([](kube::Kubeconfig& config) {
    support::EditContext(config, "lab-dev", [&](kube::Context& e) {
      e.namespace_ = "moved";
    });  // would be changed back
    support::EditContext(config, "lab-test", [&](kube::Context& e) {
      e.cluster = "another-cluster";
    });  // so would this
    for (const char* ns : {"gone1", "gone2", "gone3", "gone4"}) {
      config.contexts.Set(std::string("lab-") + ns, generated(ns));  // removed with --reconcile
    }
  });
  f.Reply({"dev", "test", "k1", "k2", "k3", "new"});
  const std::string before = support::ReadAll(f.home.Kubeconfig());
  // A lock as kubectl leaves it while it writes: a dry run neither takes nor waits for it.
  const fs::path lock = f.home.Kubeconfig().string() + ".lock";
  f.home.Dir().Write(".kube/config.lock", "");
  const std::string path = f.home.Kubeconfig().string();
  support::DirEvents events(f.home.Kubeconfig().parent_path());
  ASSERT_TRUE(events.Ok());

  auto plain = f.home.Run({"get", "-o", "json", "--dry-run"});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_EQ(nlohmann::json::parse(plain.out).size(), 6u);
  EXPECT_EQ(plain.err,
            "kubeconfig " + path + " (dry run, not written): 1 to add, 2 to change, 3 unchanged\n");

  auto reconcile = f.home.Run({"get", "-o", "yaml", "--dry-run", "--reconcile", "-v", "4"});
  ASSERT_EQ(reconcile.exitCode, 0) << reconcile.err;
  EXPECT_NE(reconcile.out.find("- namespace: new\n"), std::string::npos) << reconcile.out;
  EXPECT_EQ(reconcile.err, "kubeconfig " + path +
                               " (dry run, not written): 1 to add, 2 to change, 3 unchanged, "
                               "4 to remove\n"
                               "  add lab-new\n"
                               "  change lab-dev\n"
                               "  change lab-test\n"
                               "  unchanged lab-k1\n"
                               "  unchanged lab-k2\n"
                               "  unchanged lab-k3\n"
                               "  remove lab-gone1\n"
                               "  remove lab-gone2\n"
                               "  remove lab-gone3\n"
                               "  remove lab-gone4\n");

  EXPECT_EQ(events.Take(), Names{});  // no lock, no temporary file came or went
  EXPECT_EQ(support::ReadAll(f.home.Kubeconfig()), before);
  EXPECT_EQ(listDir(f.home.Kubeconfig().parent_path()), (Names{"config", "config.lock"}));

  // Once the lock is gone, the real run does what the dry run said.
  fs::remove(lock);
  ASSERT_EQ(f.home.Run({"get", "--reconcile"}).exitCode, 0);
  EXPECT_EQ(f.Contexts(),
            (Names{"lab", "lab-dev", "lab-k1", "lab-k2", "lab-k3", "lab-new", "lab-test"}));
  auto config = kube::LoadKubeconfigFile(f.home.Kubeconfig());
  ASSERT_TRUE(config);
  EXPECT_EQ(support::ContextAt(*config, "lab-dev").namespace_, "dev");
  EXPECT_EQ(support::ContextAt(*config, "lab-test").cluster, "lab-cluster");
}

// The file system of a small tmpfs filled up to its last page.
void fill(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0) << file << ": " << std::strerror(errno);
  const std::string block(64 * 1024, 'x');
  int err = 0;
  for (int round = 0; round < 100000 && err == 0; ++round) {  // bounded by the tmpfs size
    if (::write(fd, block.data(), block.size()) < 0) err = errno;
  }
  ::close(fd);
  ASSERT_EQ(err, ENOSPC) << "the tmpfs did not fill up";
}

// A run that fails for want of space: exit status 1, the cause named, the kubeconfig as it
// was, and nothing left beside it.
void expectNoSpaceAndNoChange(const support::ProcessResult& got, const fs::path& kubeconfig,
                              const std::string& before, const Names& dirHolds) {
  EXPECT_EQ(got.exitCode, 1) << got.err;
  EXPECT_NE(got.err.find("Error: unable to merge namespaces contexts to the kubeconfig path: "),
            std::string::npos)
      << got.err;
  EXPECT_NE(got.err.find("No space left on device"), std::string::npos) << got.err;
  EXPECT_EQ(support::ReadAll(kubeconfig), before);
  EXPECT_EQ(listDir(kubeconfig.parent_path()), dirHolds);
}

TEST(FullFileSystem, LeavesTheKubeconfigAsItWas) {
  std::string whyNot;
  auto mounts = support::MountNamespace::Make(whyNot);
  if (!mounts) GTEST_SKIP() << whyNot;
  Fixture f("127.0.0.223", {"dev", "test"});
  const std::string content = support::ReadAll(f.home.Kubeconfig());
  const fs::path dir = f.home.Kubeconfig().parent_path();
  ASSERT_EQ(mounts->MountTmpfs(dir, "size=256k,mode=0755"), "");
  const fs::path kubeconfig = mounts->Inside(f.home.Kubeconfig());
  fs::copy_file(f.home.Kubeconfig(), kubeconfig);  // the machine's file, into the tmpfs
  ASSERT_NO_FATAL_FAILURE(fill(mounts->Inside(dir / "filler")));

  auto got = f.home.Run({"get", "-o", "json"}, mounts.get());
  EXPECT_EQ(nlohmann::json::parse(got.out).size(), 2u) << got.out;
  expectNoSpaceAndNoChange(got, kubeconfig, content, {"config", "filler"});
}

// A kubeconfig bind-mounted as a single file, as containers get it: a rename cannot replace a
// mount point, so it is rewritten in place, and only once the space for it is reserved.
TEST(BindMountedKubeconfig, IsRewrittenInPlaceOnlyWhenItFits) {
  std::string whyNot;
  auto mounts = support::MountNamespace::Make(whyNot);
  if (!mounts) GTEST_SKIP() << whyNot;
  Fixture f("127.0.0.224", {"dev", "test"});
  const std::string content = support::ReadAll(f.home.Kubeconfig());
  // The file lives on a tmpfs of its own; the kubeconfig's directory is on the test's disk.
  const fs::path store = f.home.Dir() / "store";
  fs::create_directories(store);
  ASSERT_EQ(mounts->MountTmpfs(store, "size=256k,mode=0755"), "");
  fs::copy_file(f.home.Kubeconfig(), mounts->Inside(store / "config"));
  ASSERT_EQ(mounts->BindFile(store / "config", f.home.Kubeconfig()), "");
  const fs::path kubeconfig = mounts->Inside(f.home.Kubeconfig());
  const fs::path dir = kubeconfig.parent_path();

  auto first = f.home.Run({"get"}, mounts.get());
  ASSERT_EQ(first.exitCode, 0) << first.err;
  const std::string written = support::ReadAll(kubeconfig);
  EXPECT_NE(written.find("name: lab-test\n"), std::string::npos) << written;
  EXPECT_EQ(support::ReadAll(mounts->Inside(store / "config")), written);  // the same file
  EXPECT_EQ(listDir(dir), Names{"config"});
  EXPECT_EQ(support::ReadAll(f.home.Kubeconfig()), content);  // outside: the machine's file

  // Many more contexts than the file's last page holds, on a full tmpfs: the reservation
  // fails before a byte of the old content is overwritten.
  f.cluster.Update([&](support::FakeClusterConfig& c) {
    c.workloadsBody = support::WorkloadsReply(support::NumberedNamespaces(200, f.address));
  });
  ASSERT_NO_FATAL_FAILURE(fill(mounts->Inside(store / "filler")));
  expectNoSpaceAndNoChange(f.home.Run({"get"}, mounts.get()), kubeconfig, written, Names{"config"});

  fs::remove(mounts->Inside(store / "filler"));
  auto roomy = f.home.Run({"get", "--reconcile"}, mounts.get());
  ASSERT_EQ(roomy.exitCode, 0) << roomy.err;
  auto config = kube::LoadKubeconfigFile(kubeconfig);
  ASSERT_TRUE(config) << config.error().Message();
  EXPECT_EQ(config->contexts.size(), 201u);  // lab and lab-ns-000000..199; lab-dev, -test gone
  EXPECT_TRUE(config->contexts.contains("lab-ns-000199"));
  EXPECT_EQ(listDir(dir), Names{"config"});

  // Far fewer contexts: the file is cut to its new, shorter content, none of the old after it.
  const std::size_t longer = support::ReadAll(kubeconfig).size();
  f.Reply({"dev"});
  auto shorter = f.home.Run({"get", "--reconcile"}, mounts.get());
  ASSERT_EQ(shorter.exitCode, 0) << shorter.err;
  const std::string cut = support::ReadAll(kubeconfig);
  EXPECT_LT(cut.size(), longer / 10);
  config = kube::LoadKubeconfigFile(kubeconfig);
  ASSERT_TRUE(config) << config.error().Message();
  EXPECT_EQ(cut, kube::SerializeKubeconfig(*config));
  EXPECT_EQ(config->contexts.size(), 2u);  // lab and lab-dev
  EXPECT_TRUE(config->contexts.contains("lab-dev"));
  EXPECT_EQ(support::ReadAll(mounts->Inside(store / "config")), cut);
  EXPECT_EQ(listDir(dir), Names{"config"});
}

}  // namespace
}  // namespace e2e
