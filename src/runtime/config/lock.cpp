// The family-wide configuration lock: flock(2) on ".zarn.lock" beside the configuration file.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "base/exit.hpp"
#include "base/file.hpp"
#include "runtime/config/store.hpp"
#include "runtime/config/store_internal.hpp"

namespace runtime {
namespace {

using namespace std::chrono_literals;

// Process-wide lock state. Never destroyed, so an exit path or a late lock thread cannot meet a
// destructed object.
struct LockState {
  std::mutex pathMutex;            // guards lockPath
  std::filesystem::path lockPath;  // fixed by the first acquisition
  std::atomic<int> heldFd{-1};     // the held lock handle, -1 when not held
  std::mutex inProcess;            // held from acquisition to release
  std::atomic<std::chrono::milliseconds::rep> timeoutMs{std::chrono::milliseconds(600s).count()};
};

LockState& lockState() {
  static auto* state = new LockState;
  return *state;
}

[[noreturn]] void fatal(const std::string& message) {
  base::ExitFatal(base::kExitLockFailure, message + "\n", std::cerr);
}

// The meeting point of a waiter and its lock thread: a one-shot result the thread hands over,
// and a one-shot abandon signal the waiter raises when it stops waiting. Whichever happens first
// under `mutex` decides who owns the descriptor afterwards.
struct Rendezvous {
  std::mutex mutex;
  std::condition_variable ready;
  int fd = -1;
  std::optional<base::Error> result;  // set once by the lock thread
  bool abandoned = false;             // set once by the waiter
};

void lockThread(std::shared_ptr<Rendezvous> meet) {
  int rc;
  do {
    rc = ::flock(meet->fd, LOCK_EX);
  } while (rc != 0 && errno == EINTR);
  base::Error error = rc == 0 ? base::Error() : base::SystemError("flock", errno);
  std::unique_lock lock(meet->mutex);
  if (meet->abandoned) {
    // The waiter has gone: closing the descriptor also drops the lock just obtained.
    ::close(meet->fd);
    return;
  }
  meet->result = std::move(error);
  meet->ready.notify_one();
}

}  // namespace

namespace internal {

base::Result<LockHandle> getFileLockWithTimeOut(const std::filesystem::path& path,
                                                std::chrono::milliseconds timeout) {
  std::filesystem::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 && errno == ENOENT) {
    if (auto err = base::MakeDirectories(dir, 0700)) return base::Fail(err);
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0750);
  if (fd < 0) return base::Fail(base::SystemError("open " + path.string(), errno));

  auto meet = std::make_shared<Rendezvous>();
  meet->fd = fd;
  try {
    std::thread(lockThread, meet).detach();
  } catch (const std::system_error& e) {
    ::close(fd);
    return base::Fail(std::string("start lock thread: ") + e.what());
  }
  std::unique_lock lock(meet->mutex);
  if (!meet->ready.wait_for(lock, timeout, [&] { return meet->result.has_value(); })) {
    meet->abandoned = true;
    return base::Fail("timeout waiting for lock");
  }
  if (*meet->result) {
    ::close(fd);
    return base::Fail(*meet->result);
  }
  return LockHandle{fd};
}

void setLockTimeout(std::chrono::milliseconds timeout) { lockState().timeoutMs = timeout.count(); }

void forgetLockFilePath() {
  std::lock_guard lock(lockState().pathMutex);
  lockState().lockPath.clear();
}

}  // namespace internal

void AcquireZarnConfigLock() {
  LockState& state = lockState();
  std::filesystem::path lockPath;
  {
    std::lock_guard lock(state.pathMutex);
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
  auto handle =
      internal::getFileLockWithTimeOut(lockPath, std::chrono::milliseconds(state.timeoutMs.load()));
  if (!handle) {
    fatal("cannot acquire lock for zarn config file, reason: " + handle.error().Message());
  }
  state.inProcess.lock();
  state.heldFd = handle->fd;
}

void ReleaseZarnConfigLock() {
  LockState& state = lockState();
  int fd = state.heldFd.load();
  if (fd < 0) return;
  if (::flock(fd, LOCK_UN) != 0) {
    fatal("cannot release lock for zarn config file, reason: " +
          base::SystemError("flock", errno).Message());
  }
  ::close(fd);
  state.heldFd = -1;
  state.inProcess.unlock();
}

}  // namespace runtime
