// Safe writes: modes, directories, symlinks, and no torn file on failure or kill.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "kube/kubeconfig/kubeconfig.hpp"
#include "support/kubeconfig_contexts.hpp"
#include "support/mount_namespace.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "support/text_diff.hpp"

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
    c.contexts.Set("ctx-" + std::to_string(i), {.cluster = "c", .authInfo = "u"});
  return c;
}

ino_t inodeOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_ino;
}

// While it lives, every rename of a commit fails with `err`, as a rename onto a bind-mounted
// file (EBUSY) or across file systems (EXDEV) does; `before`, when set, runs first.
class FailingRename {
 public:
  explicit FailingRename(int err, void (*before)() = nullptr) {
    err_ = err;
    before_ = before;
    calls_ = 0;
    kube::PendingKubeconfigFile::renameCall = [](const char*, const char*) {
      ++calls_;
      if (before_) before_();
      errno = err_;
      return -1;
    };
  }
  ~FailingRename() { kube::PendingKubeconfigFile::renameCall = ::rename; }
  FailingRename(const FailingRename&) = delete;
  FailingRename& operator=(const FailingRename&) = delete;
  static int Calls() { return calls_; }

 private:
  static inline int err_ = 0;
  static inline int calls_ = 0;
  static inline void (*before_)() = nullptr;
};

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

TEST(KubeconfigWrite, AFileWhereADirectoryMustBeFailsNamingIt) {
  support::TempDir dir;
  const fs::path blocker = dir.Write("blocker", "a file, not a directory");
  EXPECT_EQ(kube::WriteKubeconfigFile(withContexts(1), blocker / "sub/config").Message(),
            "mkdir " + blocker.string() + ": not a directory");
  EXPECT_EQ(support::ReadAll(blocker), "a file, not a directory");
}

// A file name that leaves no room for the temporary file's longer name: the write fails with
// the reason the temporary file could not be made, and nothing is created.
TEST(KubeconfigWrite, ATemporaryFileThatCannotBeMadeFailsWithItsReason) {
  support::TempDir dir;
  const fs::path path = dir / std::string(250, 'k');
  EXPECT_EQ(kube::WriteKubeconfigFile(withContexts(1), path).Message(),
            base::SystemError("write " + path.string(), ENAMETOOLONG).Message());
  EXPECT_EQ(entries(dir.Path()), std::vector<std::string>{});
}

// With standard input closed, the temporary file may get descriptor 0, which is a descriptor
// like any other.
TEST(KubeconfigWrite, WritesWithStandardInputClosed) {
  support::TempDir dir;
  const fs::path path = dir / "config";
  const auto child = support::RunInChild([&] {
    ::close(0);
    return kube::WriteKubeconfigFile(withContexts(1), path) ? 1 : 0;
  });
  EXPECT_EQ(child.exitCode, 0) << child.err;
  EXPECT_EQ(support::ReadAll(path), kube::SerializeKubeconfig(withContexts(1)));
}

TEST(KubeconfigWrite, ExistingFileKeepsItsMode) {
  support::TempDir dir;
  fs::path path = dir.Write("config", "old");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_FALSE(kube::WriteKubeconfigFile(withContexts(2), path));
  EXPECT_EQ(modeOf(path), 0640);
  EXPECT_EQ(support::ReadAll(path), kube::SerializeKubeconfig(withContexts(2)));
}

// A file of another owner (a root user writing someone's kubeconfig) keeps its owner and
// group, each on its own.
TEST(KubeconfigWrite, ExistingFileKeepsItsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another owner";
  struct Owner {
    uid_t uid;
    gid_t gid;
  };
  for (const Owner owner : {Owner{4242, 0}, Owner{0, 4343}, Owner{4242, 4343}}) {
    SCOPED_TRACE(std::to_string(owner.uid) + ":" + std::to_string(owner.gid));
    support::TempDir dir;
    fs::path path = dir.Write("config", "old");
    // Root of a user namespace cannot give a file to an id outside it.
    if (::chown(path.c_str(), owner.uid, owner.gid) != 0) GTEST_SKIP() << std::strerror(errno);
    ASSERT_FALSE(kube::WriteKubeconfigFile(withContexts(2), path));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, owner.uid);
    EXPECT_EQ(st.st_gid, owner.gid);
  }
}

// A new file belongs to the writer, group included: a root process running with another group
// gives it that group, not the zero ids of a file that did not exist.
TEST(KubeconfigWrite, NewFileBelongsToTheWritersGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can run with another group";
  support::TempDir dir;
  const fs::path path = dir / "config";
  const auto child = support::RunInChild([&] {
    if (::setegid(4343) != 0) return 2;
    if (kube::WriteKubeconfigFile(withContexts(1), path)) return 1;
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && st.st_gid == 4343 ? 0 : 3;
  });
  if (child.exitCode == 2) GTEST_SKIP() << "no other group here";
  EXPECT_EQ(child.exitCode, 0) << child.err;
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

// A target that a rename cannot replace, for either reason, gets the new content in place: the
// same inode and mode, the whole new text and nothing of the old after it, both when the
// new content is shorter and when it is longer; no temporary file is left.
TEST(KubeconfigWrite, TargetARenameCannotReplaceIsRewrittenInPlace) {
  for (int err : {EBUSY, EXDEV}) {
    for (int contexts : {3, 400, 1}) {  // longer than the old text, then shorter
      SCOPED_TRACE(std::string(std::strerror(err)) + ", " + std::to_string(contexts));
      support::TempDir dir;
      fs::path path = dir.Write("config", std::string(4000, 'x') + "\n");
      ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
      const ino_t inode = inodeOf(path);
      FailingRename failing(err);
      ASSERT_FALSE(kube::WriteKubeconfigFile(withContexts(contexts), path));
      EXPECT_TRUE(support::SameText(support::ReadAll(path),
                                    kube::SerializeKubeconfig(withContexts(contexts))));
      EXPECT_EQ(inodeOf(path), inode);
      EXPECT_EQ(modeOf(path), 0640);
      EXPECT_EQ(entries(dir.Path()), std::vector<std::string>{"config"});
    }
  }
}

// Any other error of the rename fails the write and names it; the old file stays as it was and
// the temporary file is removed.
TEST(KubeconfigWrite, OtherRenameErrorsFailWithTheFileUnchanged) {
  for (int err : {EACCES, EPERM, EROFS, ENOSPC, EIO, EISDIR, ENOENT}) {
    SCOPED_TRACE(std::strerror(err));
    support::TempDir dir;
    fs::path path = dir.Write("config", "the old content\n");
    FailingRename failing(err);
    base::Error got = kube::WriteKubeconfigFile(withContexts(2), path);
    EXPECT_EQ(got.Message(), "rename " + path.string() + ": " + std::strerror(err));
    EXPECT_EQ(support::ReadAll(path), "the old content\n");
    EXPECT_EQ(entries(dir.Path()), std::vector<std::string>{"config"});
  }
}

// A commit renames once: a second Commit fails and changes nothing.
TEST(KubeconfigWrite, CommitRenamesOnce) {
  support::TempDir dir;
  fs::path path = dir.Write("config", "old\n");
  auto pending = kube::PendingKubeconfigFile::Create(withContexts(1), {}, path);
  ASSERT_TRUE(pending) << pending.error().Message();
  ASSERT_FALSE(pending->Commit());
  ASSERT_FALSE(kube::WriteKubeconfigFile(withContexts(2), path));
  EXPECT_EQ(pending->Commit().Message(), "write " + path.string() + ": nothing left to rename");
  EXPECT_EQ(support::ReadAll(path), kube::SerializeKubeconfig(withContexts(2)));
  EXPECT_EQ(entries(dir.Path()), std::vector<std::string>{"config"});
}

// The in-place copy goes in 1 MiB pieces: content of several pieces arrives whole, growing and
// then shrinking across piece boundaries.
TEST(KubeconfigWrite, InPlaceCopyOfSeveralPiecesIsWhole) {
  support::TempDir dir;
  fs::path path = dir.Write("config", "old\n");
  FailingRename failing(EXDEV);
  for (int contexts : {60000, 35000, 100}) {
    SCOPED_TRACE(contexts);
    const std::string want = kube::SerializeKubeconfig(withContexts(contexts));
    ASSERT_FALSE(kube::WriteKubeconfigFile(withContexts(contexts), path));
    const std::string got = support::ReadAll(path);
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
  }
  EXPECT_GT(kube::SerializeKubeconfig(withContexts(60000)).size(), std::size_t{3} << 20);
  EXPECT_EQ(entries(dir.Path()), std::vector<std::string>{"config"});
}

// Runs `body` in a child inside a private mount namespace with `fsType` (tmpfs with `options`,
// or ramfs, which has no preallocation) mounted on `dir`; skips where that cannot be had.
support::ProcessResult onFileSystem(const fs::path& dir, const char* fsType, const char* options,
                                    const std::function<int()>& body, std::string& whyNot) {
  auto mounts = support::MountNamespace::Make(whyNot);
  if (!mounts) return {};
  return mounts->Run([&]() -> int {
    if (::mount(fsType, dir.c_str(), fsType, 0, options) != 0) {
      std::fprintf(stderr, "mount %s: %s", fsType, std::strerror(errno));
      return 9;
    }
    return body();
  });
}

// The in-place rewrite reserves the new size before it writes: on a file system with room for
// the temporary file but not for a second copy, it fails with the old file as it was.
TEST(KubeconfigWrite, InPlaceRewriteOnAFullFileSystemLeavesTheOldFile) {
  support::TempDir dir;
  std::string whyNot;
  const std::string old = "the old content\n";
  auto got = onFileSystem(
      dir.Path(), "tmpfs", "size=256k",
      [&] {
        fs::path path = dir.Write("config", old);
        FailingRename failing(EXDEV);
        // About 150 KB: the temporary file fits, a second copy does not.
        base::Error err = kube::WriteKubeconfigFile(withContexts(2500), path);
        std::fprintf(stderr, "%s|%s|%zu|%d", err.Message().c_str(), support::ReadAll(path).c_str(),
                     entries(dir.Path()).size(), FailingRename::Calls());
        return err ? 3 : 0;
      },
      whyNot);
  if (!whyNot.empty()) GTEST_SKIP() << whyNot;
  EXPECT_EQ(got.exitCode, 3) << got.err;
  EXPECT_EQ(got.err,
            "write " + (dir / "config").string() + ": No space left on device|" + old + "|1|1");
}

// Where the file system cannot preallocate (ramfs), the file is grown to its new size instead,
// and cut back to its old size when that fails; content of the same size or shorter needs no
// room.
TEST(KubeconfigWrite, InPlaceRewriteWithoutPreallocation) {
  support::TempDir dir;
  std::string whyNot;
  const std::string a = kube::SerializeKubeconfig(withContexts(100));
  const std::string b = kube::SerializeKubeconfig(withContexts(3000));
  auto got = onFileSystem(
      dir.Path(), "ramfs", nullptr,
      [&] {
        fs::path path = dir.Write("config", a);
        int step = 0;
        auto check = [&](const kube::Kubeconfig& config, const std::string& want) {
          ++step;
          if (base::Error err = kube::WriteKubeconfigFile(config, path)) {
            std::fprintf(stderr, "step %d: %s", step, err.Message().c_str());
            return false;
          }
          if (support::ReadAll(path) != want) {
            std::fprintf(stderr, "step %d: wrong content", step);
            return false;
          }
          return true;
        };
        FailingRename failing(EXDEV);
        if (!check(withContexts(3000), b) || !check(withContexts(3000), b) ||
            !check(withContexts(100), a)) {
          return 4;
        }
        // A file-size limit, set once the temporary file is written, makes growing the target
        // fail part way, as a full disk would.
        FailingRename limited(EXDEV, [] {
          ::signal(SIGXFSZ, SIG_IGN);
          rlimit limit{.rlim_cur = 64 << 10, .rlim_max = RLIM_INFINITY};
          ::setrlimit(RLIMIT_FSIZE, &limit);
        });
        base::Error err = kube::WriteKubeconfigFile(withContexts(3000), path);
        if (!err) return 5;
        std::fprintf(stderr, "%s|%d", err.Message().c_str(), support::ReadAll(path) == a);
        return 0;
      },
      whyNot);
  if (!whyNot.empty()) GTEST_SKIP() << whyNot;
  EXPECT_EQ(got.exitCode, 0) << got.err;
  EXPECT_EQ(got.err, "write " + (dir / "config").string() + ": File too large|1");
}

}  // namespace
