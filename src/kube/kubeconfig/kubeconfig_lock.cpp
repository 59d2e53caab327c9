#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "kube/kubeconfig/kubeconfig.hpp"

namespace kube {
namespace {

namespace fs = std::filesystem;

base::Error makeDirectories(const fs::path& dir) {
  if (dir.empty()) return {};
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) return {};
  if (auto err = makeDirectories(dir.parent_path())) return err;
  if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
    return base::Error("mkdir " + dir.string() + ": " + std::strerror(errno));
  }
  return {};
}

}  // namespace

base::Result<KubeconfigLock> KubeconfigLock::Acquire(const fs::path& path, std::chrono::milliseconds wait) {
  KubeconfigLock lock(path);
  fs::path lockFile = lock.LockFile();
  if (auto err = makeDirectories(path.parent_path())) return base::Fail(err);
  auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    // Mode 0, exclusive create: the same convention kubectl's config commands use.
    int fd = ::open(lockFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0);
    if (fd >= 0) {
      ::close(fd);
      lock.held_ = true;
      return lock;
    }
    if (errno != EEXIST) return base::Fail("open " + lockFile.string() + ": " + std::strerror(errno));
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      return base::Fail("unable to lock kubeconfig " + path.string() + ": open " + lockFile.string() +
                        ": file exists (another kubectl or namespaces command is changing it, or "
                        "one was interrupted; if none is running, remove the lock with: rm " +
                        lockFile.string() + ")");
    }
    auto pause = std::min<std::chrono::steady_clock::duration>(std::chrono::milliseconds(25), deadline - now);
    std::this_thread::sleep_for(pause);
  }
}

KubeconfigLock::KubeconfigLock(KubeconfigLock&& other) noexcept
    : path_(std::move(other.path_)), held_(std::exchange(other.held_, false)) {}

KubeconfigLock& KubeconfigLock::operator=(KubeconfigLock&& other) noexcept {
  if (this != &other) {
    Release();
    path_ = std::move(other.path_);
    held_ = std::exchange(other.held_, false);
  }
  return *this;
}

KubeconfigLock::~KubeconfigLock() { Release(); }

fs::path KubeconfigLock::LockFile() const {
  fs::path lockFile = path_;
  lockFile += ".lock";
  return lockFile;
}

base::Error KubeconfigLock::Release() {
  if (!held_) return {};
  held_ = false;
  fs::path lockFile = LockFile();
  if (::unlink(lockFile.c_str()) != 0 && errno != ENOENT) {
    return base::Error("remove " + lockFile.string() + ": " + std::strerror(errno));
  }
  return {};
}

}  // namespace kube
