#include "support/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace support {
namespace {

void applyEnv(const ProcessOptions& options) {
  for (const auto& [name, value] : options.env) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  if (!options.workDir.empty() && ::chdir(options.workDir.c_str()) != 0) ::_exit(127);
}

// Forks; in the child wires the pipes, applies `options` and calls `child` (which must not
// return normally from the process's point of view: its result becomes the exit status).
ProcessResult forkAndCollect(const std::function<int()>& child, const ProcessOptions& options) {
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    return {.exitCode = -1, .out = "", .err = "pipe failed"};
  }
  ::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    // As from a user's shell: this process may ignore SIGPIPE, the child must not inherit that.
    ::signal(SIGPIPE, SIG_DFL);
    applyEnv(options);
    int code = child();
    ::fflush(nullptr);
    ::_exit(code);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  ProcessResult result;
  // Feed the input in one go (tests send little), then close it so the child sees EOF.
  if (!options.input.empty()) {
    ::signal(SIGPIPE, SIG_IGN);
    [[maybe_unused]] auto n = ::write(in[1], options.input.data(), options.input.size());
  }
  ::close(in[1]);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  bool killed = false;
  while (open > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) {
      ::kill(pid, SIGKILL);
      killed = true;
      break;
    }
    int r = ::poll(fds, 2, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[65536];
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(n));
      }
    }
  }
  for (auto& f : fds) {
    if (f.fd >= 0) ::close(f.fd);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.exitCode = 128 + WTERMSIG(status);
  }
  if (killed) result.err += "\n[support: child killed after timeout]";
  return result;
}

}  // namespace

int ExecArgv(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ::execvp(args[0], args.data());
  ::dprintf(2, "exec %s: %s\n", args[0], std::strerror(errno));
  return 127;
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
  return forkAndCollect([&] { return ExecArgv(argv); }, options);
}

ProcessResult RunInChild(const std::function<int()>& body, const ProcessOptions& options) {
  return forkAndCollect(body, options);
}

}  // namespace support
