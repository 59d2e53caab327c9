// Safe writes: modes, directories, symlinks, and no torn file on failure or kill.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "kube/kubeconfig/kubeconfig.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

mode_t modeOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

kube::Kubeconfig withContexts(int n) {
  kube::Kubeconfig c;
  c.clusters["c"].server = "https://h";
  for (int i = 0; i < n; ++i)
    c.contexts["ctx-" + std::to_string(i)] = {.cluster = "c", .authInfo = "u"};
  return c;
}

std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(KubeconfigWrite, NewFileAndDirectoriesGetPrivateModes) {
  support::TempDir dir;
  ::umask(022);
  fs::path path = dir / "a/b/config";
  ASSERT_FALSE(kube::WriteKubeconfigFile(withContexts(1), path));
  EXPECT_EQ(modeOf(path), 0600);
  EXPECT_EQ(modeOf(dir / "a"), 0755);
  EXPECT_EQ(modeOf(dir / "a/b"), 0755);
  EXPECT_EQ(support::ReadAll(path), kube::SerializeKubeconfig(withContexts(1)));
  EXPECT_EQ(entries(dir / "a/b"), std::vector<std::string>{"config"});  // no temporary left
}

TEST(KubeconfigWrite, ExistingFileKeepsItsMode) {
  support::TempDir dir;
  fs::path path = dir.Write("config", "old");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_FALSE(kube::WriteKubeconfigFile(withContexts(2), path));
  EXPECT_EQ(modeOf(path), 0640);
  EXPECT_EQ(support::ReadAll(path), kube::SerializeKubeconfig(withContexts(2)));
}

TEST(KubeconfigWrite, SymlinkIsWrittenThroughToItsTarget) {
  support::TempDir dir;
  fs::path target = dir.Write("real/cfg", "old");
  ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
  fs::create_directories(dir / "home/.kube");
  fs::create_symlink("../../real/cfg", dir / "home/.kube/config");  // relative link
  fs::path link = dir / "home/.kube/config";
  ASSERT_FALSE(kube::WriteKubeconfigFile(withContexts(1), link));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(support::ReadAll(target), kube::SerializeKubeconfig(withContexts(1)));
  EXPECT_EQ(modeOf(target), 0644);
  EXPECT_EQ(entries(dir / "real"), std::vector<std::string>{"cfg"});
}

TEST(KubeconfigWrite, FailedWriteLeavesTheOldFile) {
  support::TempDir dir;
  fs::path path = dir.Write("config", "the old content\n");
  // A file-size limit makes the write fail midway, as a full disk would.
  auto result = support::RunInChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{.rlim_cur = 4096, .rlim_max = RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    base::Error err = kube::WriteKubeconfigFile(withContexts(2000), path);
    std::fprintf(stderr, "%s", err.Message().c_str());
    return err ? 3 : 0;
  });
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_NE(result.err.find("File too large"), std::string::npos) << result.err;
  EXPECT_EQ(support::ReadAll(path), "the old content\n");
  EXPECT_EQ(entries(dir.Path()), std::vector<std::string>{"config"});
}

TEST(KubeconfigWrite, KillAtAnyMomentLeavesOldOrNewFile) {
  support::TempDir dir;
  fs::path path = dir / "config";
  const std::string a = kube::SerializeKubeconfig(withContexts(3000));
  const std::string b = kube::SerializeKubeconfig(withContexts(1500));
  ASSERT_FALSE(kube::WriteKubeconfigFile(withContexts(3000), path));
  // The child rewrites the file back and forth until the timeout kills it mid-flight.
  support::ProcessOptions options;
  options.timeoutSeconds = 1;
  auto result = support::RunInChild(
      [&] {
        auto ca = withContexts(3000), cb = withContexts(1500);
        for (int i = 0; i < 100000; ++i) {
          if (kube::WriteKubeconfigFile(i % 2 ? ca : cb, path)) return 3;
        }
        return 0;
      },
      options);
  EXPECT_EQ(result.exitCode, 128 + SIGKILL);
  std::string text = support::ReadAll(path);
  EXPECT_TRUE(text == a || text == b) << text.size() << " bytes";
}

}  // namespace
