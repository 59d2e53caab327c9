/*
 * Keeps a private mount namespace alive through a forked child and runs work inside it. Make()
 * forks this holder, which unshares its mount namespace, reports an errno over one pipe and then
 * blocks on the other. Run() starts a further child that joins through the holder's /proc entry,
 * so mounts made by one call are still there for the next. The mount helpers go through Run() and
 * turn the child's exit status back into an error text.
 */
#include "support/mount_namespace.hpp"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace support {

std::unique_ptr<MountNamespace> MountNamespace::Make(std::string& whyNot) {
  int ready[2], hold[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) {
    whyNot = std::string("pipe: ") + std::strerror(errno);
    return nullptr;
  }
  if (::pipe2(hold, O_CLOEXEC) != 0) {
    whyNot = std::string("pipe: ") + std::strerror(errno);
    ::close(ready[0]);
    ::close(ready[1]);
    return nullptr;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only system calls here: the test process may run threads.
    ::close(ready[0]);
    ::close(hold[1]);
    int err = 0;
    if (::unshare(CLONE_NEWNS) != 0) {
      err = errno;
    } else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      err = errno;  // mounts made in here must not reach the machine's namespace
    }
    (void)!::write(ready[1], &err, sizeof err);
    if (err != 0) ::_exit(1);
    char byte;
    // Nothing is written to this pipe: read returns 0 once the last copy of the write end is
    // closed, so the holder also ends after a test process that dies without running the
    // destructor.
    while (::read(hold[0], &byte, 1) < 0 && errno == EINTR) {
    }
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(hold[0]);
  // ECHILD stands for a holder that ended before reporting, when the read gives 0 bytes instead of
  // sizeof err.
  int err = ECHILD;
  if (pid > 0) {
    ssize_t n;
    do {
      n = ::read(ready[0], &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    if (n != sizeof err) err = ECHILD;
  } else {
    err = errno;
  }
  ::close(ready[0]);
  if (err != 0) {
    ::close(hold[1]);
    if (pid > 0) ::waitpid(pid, nullptr, 0);
    whyNot = std::string("the kernel refuses a private mount namespace here (") +
             std::strerror(err) +
             "): run the tests as root, or as the root of a user namespace as ./dev test does";
    return nullptr;
  }
  return std::unique_ptr<MountNamespace>(new MountNamespace(pid, hold[1]));
}

// SIGKILL lets the wait end even if another forked child still has a copy of `hold_` open.
MountNamespace::~MountNamespace() {
  ::close(hold_);
  ::kill(holder_, SIGKILL);
  ::waitpid(holder_, nullptr, 0);
}

ProcessResult MountNamespace::Run(const std::function<int()>& body,
                                  const ProcessOptions& options) const {
  const std::string ns = "/proc/" + std::to_string(holder_) + "/ns/mnt";
  return RunInChild(
      [&]() -> int {
        const int fd = ::open(ns.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::setns(fd, CLONE_NEWNS) != 0) {
          ::dprintf(2, "setns %s: %s\n", ns.c_str(), std::strerror(errno));
          // 125 and 126 tell of a failure before `body` ran; mount() reads only 1 to 124 as errno
          // values.
          return 125;
        }
        ::close(fd);
        // Entering the namespace moved the working directory to its root.
        if (!options.workDir.empty() && ::chdir(options.workDir.c_str()) != 0) return 126;
        return body();
      },
      options);
}

ProcessResult MountNamespace::RunProcess(const std::vector<std::string>& argv,
                                         const ProcessOptions& options) const {
  return Run([&] { return ExecArgv(argv); }, options);
}

std::string MountNamespace::mount(const std::string& what, const std::function<int()>& call) const {
  // The child's errno is out of the parent's reach, so it travels as the exit status: EPERM exits
  // with 1 and comes back as "Operation not permitted".
  ProcessResult result = Run([&] { return call() == 0 ? 0 : errno; });
  if (result.exitCode == 0) return "";
  return what + ": " +
         (result.exitCode > 0 && result.exitCode < 125
              ? std::strerror(result.exitCode)
              : "exit status " + std::to_string(result.exitCode) + " " + result.err);
}

std::string MountNamespace::MountTmpfs(const std::filesystem::path& dir,
                                       const std::string& options) const {
  return mount("mount tmpfs on " + dir.string(), [&] {
    return ::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str());
  });
}

std::string MountNamespace::BindFile(const std::filesystem::path& source,
                                     const std::filesystem::path& target) const {
  return mount("bind " + source.string() + " on " + target.string(),
               [&] { return ::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr); });
}

std::string MountNamespace::MountOverlay(const std::filesystem::path& dir,
                                         const std::filesystem::path& upper,
                                         const std::filesystem::path& work) const {
  // `dir` is its own lower layer, so its files stay visible through the overlay until a change in
  // `upper` hides them.
  const std::string options =
      "lowerdir=" + dir.string() + ",upperdir=" + upper.string() + ",workdir=" + work.string();
  return mount("overlay on " + dir.string(),
               [&] { return ::mount("overlay", dir.c_str(), "overlay", 0, options.c_str()); });
}

std::filesystem::path MountNamespace::Inside(const std::filesystem::path& path) const {
  // relative_path() drops the leading "/", since joining an absolute path would discard the /proc
  // prefix. With holder 42, /etc/hosts becomes /proc/42/root/etc/hosts.
  return std::filesystem::path("/proc/" + std::to_string(holder_) + "/root") / path.relative_path();
}

}  // namespace support
