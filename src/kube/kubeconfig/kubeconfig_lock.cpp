#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/error.hpp"
#include "base/file.hpp"
#include "kube/kubeconfig/kubeconfig.hpp"

namespace kube {
namespace {

namespace fs = std::filesystem;

// Where the lock says what it did at debug level (nowhere until the program sets it).
struct DebugSink {
  std::mutex mutex;
  std::function<void(const std::string&)> log;
};
DebugSink& debugSink() {
  static DebugSink sink;
  return sink;
}
void debug(const std::string& message) {
  DebugSink& sink = debugSink();
  std::lock_guard guard(sink.mutex);
  if (sink.log) sink.log(message);
}

// The first line of a small file, "" when it cannot be read (e.g. another user's lock).
std::string readSmall(int fd) {
  char buf[512];
  ssize_t n;
  do {
    n = ::pread(fd, buf, sizeof buf, 0);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return {};
  std::string_view text(buf, static_cast<size_t>(n));
  return std::string(text.substr(0, text.find('\n')));
}

std::string hostName() {
  char buf[256] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0) return {};
  return buf;
}

// This boot of the machine ("" when the system does not say): process ids start over with it.
std::string bootId() {
  const std::string text =
      base::ReadFile("/proc/sys/kernel/random/boot_id", {.unreadableAsEmpty = true})
          .value_or(std::string());
  return text.substr(0, text.find('\n'));
}

// What this program writes into a lock it creates: "<pid> <host> <boot id>". kubectl writes
// nothing and ignores the content; the fields let a later run tell a lock left by a killed run.
std::string ownerLine() {
  std::string line = std::to_string(::getpid()) + " " + hostName();
  if (std::string boot = bootId(); !boot.empty()) line += " " + boot;
  return line + "\n";
}

// The process named by `line` when it is an owner line of this program naming a process of this
// machine that no longer runs (or ran before the machine's last start). Anything else (an empty
// lock of kubectl, another machine's lock, text of another program, a live owner) is not stale:
// nullopt.
std::optional<pid_t> goneOwner(std::string_view line) {
  auto field = [&line]() {
    size_t space = line.find(' ');
    std::string_view f = line.substr(0, space);
    line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    return f;
  };
  std::string_view pidText = field(), host = field(), boot = field();
  pid_t pid = 0;
  if (pidText.empty() || host.empty() || !line.empty()) return std::nullopt;
  auto [end, ec] = std::from_chars(pidText.data(), pidText.data() + pidText.size(), pid);
  if (ec != std::errc() || end != pidText.data() + pidText.size() || pid <= 0) return std::nullopt;
  if (host != hostName()) return std::nullopt;
  if (!boot.empty()) {
    std::string now = bootId();
    if (!now.empty() && boot != now) return pid;
  }
  if (pid == ::getpid()) return std::nullopt;  // held by this very process (another lock object)
  if (::kill(pid, 0) != 0 && errno == ESRCH) return pid;
  return std::nullopt;
}

// Removes `lockFile` when it is a lock this program left behind in a run that was killed;
// true when it did (the caller then tries to take the lock again at once). Moving the file
// aside first makes the removal safe against two runs doing the same: only the one whose move
// succeeded removes it, and a fresh lock caught by mistake is put back.
bool removeIfStale(const fs::path& lockFile) {
  int fd = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat seen {};
  std::string line;
  bool ok = ::fstat(fd, &seen) == 0 && S_ISREG(seen.st_mode);
  if (ok) line = readSmall(fd);
  ::close(fd);
  const std::optional<pid_t> pid = ok ? goneOwner(line) : std::nullopt;
  if (!pid) return false;
  fs::path aside = lockFile;
  aside += ".stale." + std::to_string(::getpid());
  if (::rename(lockFile.c_str(), aside.c_str()) != 0) return false;
  struct stat moved {};
  if (::lstat(aside.c_str(), &moved) != 0 || moved.st_ino != seen.st_ino ||
      moved.st_dev != seen.st_dev) {
    // Another run replaced the stale lock between our read and the move: give its lock back.
    // Should a third run have taken the lock meanwhile, the link fails and that lock stays.
    (void)!::link(aside.c_str(), lockFile.c_str());
    ::unlink(aside.c_str());
    return false;
  }
  ::unlink(aside.c_str());
  debug("removed the kubeconfig lock " + lockFile.string() + " left by process " +
        std::to_string(*pid) + ", which no longer runs");
  return true;
}

}  // namespace

void SetKubeconfigLockDebugLog(std::function<void(const std::string&)> log) {
  DebugSink& sink = debugSink();
  std::lock_guard guard(sink.mutex);
  sink.log = std::move(log);
}

base::Result<KubeconfigLock> KubeconfigLock::Acquire(const fs::path& path,
                                                     std::chrono::milliseconds wait) {
  KubeconfigLock lock(path);
  fs::path lockFile = lock.LockFile();
  if (auto err = base::MakeDirectories(path.parent_path(), 0755)) return base::Fail(err);
  auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    // Exclusive create, as kubectl's config commands do; readable by its owner so that a later
    // run can see who held it.
    int fd = ::open(lockFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      // The owner line is a hint only: a lock without it is still a lock.
      std::string owner = ownerLine();
      (void)!::write(fd, owner.data(), owner.size());
      ::close(fd);
      lock.held_ = true;
      return lock;
    }
    if (errno != EEXIST) return base::Fail(base::SystemError("open " + lockFile.string(), errno));
    if (removeIfStale(lockFile)) continue;
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      return base::Fail("unable to lock kubeconfig " + path.string() + ": open " +
                        lockFile.string() +
                        ": file exists (another kubectl or namespaces command is changing it, or "
                        "one was interrupted; if none is running, remove the lock with: rm " +
                        lockFile.string() + ")");
    }
    auto pause = std::min<std::chrono::steady_clock::duration>(std::chrono::milliseconds(25),
                                                               deadline - now);
    std::this_thread::sleep_for(pause);
  }
}

KubeconfigLock::KubeconfigLock(KubeconfigLock&& other) noexcept
    : path_(std::move(other.path_)), held_(std::exchange(other.held_, false)) {}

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
    return base::SystemError("remove " + lockFile.string(), errno);
  }
  return {};
}

}  // namespace kube
