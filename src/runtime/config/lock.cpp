// The family-wide configuration lock: flock(2) on ".zarn.lock" beside the configuration file.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>

#include "base/exit.hpp"
#include "base/file.hpp"
#include "runtime/config/store.hpp"
#include "runtime/config/store_internal.hpp"

namespace runtime {
namespace {

using namespace std::chrono_literals;

// Process-wide lock state. Never destroyed, so an exit path cannot meet a destructed object.
struct LockState {
  std::mutex mutex;                          // guards lockPath and held
  std::filesystem::path lockPath;            // fixed by the first acquisition
  std::optional<internal::LockHandle> held;  // absent when not held
  std::atomic<std::chrono::milliseconds::rep> timeoutMs{std::chrono::milliseconds(600s).count()};
};

LockState& lockState() {
  static auto* state = new LockState;
  return *state;
}

[[noreturn]] void fatal(const std::string& message) {
  base::ExitFatal(base::kExitLockFailure, message + "\n", std::cerr);
}

}  // namespace

namespace internal {

LockHandle::~LockHandle() {
  if (fd_ >= 0) ::close(fd_);
}

base::Error LockHandle::Unlock() && {
  // Taking the descriptor into a local closes it on both returns, after errno has been read for
  // the message.
  LockHandle closing(std::move(*this));
  if (::flock(closing.fd_, LOCK_UN) != 0) return base::SystemError("flock", errno);
  return {};
}

base::Result<LockHandle> getFileLockWithTimeOut(const std::filesystem::path& path,
                                                std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::filesystem::path dir = path.parent_path();
  // A bare file name has an empty parent path, which stat would reject.
  if (dir.empty()) dir = ".";
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 && errno == ENOENT) {
    if (auto err = base::MakeDirectories(dir, 0700)) return base::Fail(err);
  }
  // flock needs no write access, so the file is opened read-only and nothing is written to it.
  // O_CLOEXEC keeps a program started by exec from inheriting the descriptor and with it the lock.
  int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0750);
  if (fd < 0) return base::Fail(base::SystemError("open " + path.string(), errno));
  // From here on the handle owns the descriptor, so each early return closes it.
  LockHandle handle(fd);
  // Without blocking, so that the wait ends at the deadline without a thread of its own.
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return base::Fail(base::SystemError("flock", errno));
    const auto now = std::chrono::steady_clock::now();
    // Checked after a failed attempt, so even a zero timeout tries once. With 10 ms left the sleep
    // is cut from 25 ms to 10, and one last attempt follows.
    if (now >= deadline) return base::Fail("timeout waiting for lock");
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(25ms, deadline - now));
  }
  return handle;
}

void setLockTimeout(std::chrono::milliseconds timeout) { lockState().timeoutMs = timeout.count(); }

// The next acquisition works the path out again; a lock already held stays held.
void forgetLockFilePath() {
  std::lock_guard lock(lockState().mutex);
  lockState().lockPath.clear();
}

}  // namespace internal

// Not re-entrant: each call opens its own descriptor, and flock makes those exclude each other
// even within one process. A nested call therefore waits for the release and ends the process if
// the timeout passes first.
void AcquireZarnConfigLock() {
  LockState& state = lockState();
  std::filesystem::path lockPath;
  {
    std::lock_guard lock(state.mutex);
    if (state.lockPath.empty()) {
      auto configPath = ClientConfigPath();
      if (!configPath) {
        fatal("cannot get config path while acquiring lock on zarn config file, reason: " +
              configPath.error().Message());
      }
      state.lockPath = configPath->parent_path() / kLockFileName;
    }
    lockPath = state.lockPath;
  }
  // The mutex is free during this wait. ReleaseZarnConfigLock needs it, so holding it would keep
  // another thread from giving up the very lock waited for.
  auto handle =
      internal::getFileLockWithTimeOut(lockPath, std::chrono::milliseconds(state.timeoutMs.load()));
  if (!handle) {
    fatal("cannot acquire lock for zarn config file, reason: " + handle.error().Message());
  }
  std::lock_guard lock(state.mutex);
  state.held.emplace(std::move(*handle));
}

void ReleaseZarnConfigLock() {
  LockState& state = lockState();
  std::unique_lock lock(state.mutex);
  std::optional<internal::LockHandle> held(std::move(state.held));
  // A moved-from optional still counts as engaged, so without the reset a second release would not
  // see that nothing is held.
  state.held.reset();
  lock.unlock();
  if (!held) return;
  if (base::Error error = std::move(*held).Unlock()) {
    fatal("cannot release lock for zarn config file, reason: " + error.Message());
  }
}

}  // namespace runtime
