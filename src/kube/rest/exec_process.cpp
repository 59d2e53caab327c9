#include "kube/rest/exec_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <map>
#include <optional>
#include <string_view>

#include "base/file.hpp"
#include "kube/rest/exec_credential.hpp"

extern char** environ;

namespace kube {
namespace {

constexpr size_t kMaxOutput = 64u << 20;  // a credential is a few kilobytes

// Control characters of the hint are shown as "U+001B" so a hint cannot drive the terminal.
std::string printableHint(const std::string& hint) {
  std::string out;
  for (unsigned char c : hint) {
    if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "U+%04X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string notFound(const ExecConfig& exec) {
  std::string msg =
      "exec: executable " + exec.command +
      " not found\n\n"
      "It looks like you are trying to use a client-go credential plugin that is not installed.\n\n"
      "To learn more about this feature, consult the documentation available at:\n"
      "      https://kubernetes.io/docs/reference/access-authn-authz/authentication/"
      "#client-go-credential-plugins";
  if (!exec.installHint.empty()) msg += "\n\n" + printableHint(exec.installHint);
  return msg;
}

// Whether this process may run the file at `path`, checked with its effective ids as exec would:
// not a directory, and executable for us. Where that check is unavailable (ENOSYS, or EPERM
// from a seccomp filter), any execute permission bit will do.
bool isExecutable(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  if (::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0) return true;
  if (errno != ENOSYS && errno != EPERM) return false;
  return (st.st_mode & 0111) != 0;
}

// The file to run for `command`, found as kubectl finds it: a command with a "/" is that file; a
// bare name is looked for in each entry of this process's PATH in turn (an empty entry is the
// current directory), passing over entries that cannot be searched (missing, not a directory,
// not ours to read) and files that are not executable. A match in a relative entry ends the
// search without a result, since running a program from the current directory by a bare name
// is refused. nullopt when nothing is found.
std::optional<std::string> lookPath(const std::string& command) {
  if (command.find('/') != std::string::npos) {
    if (isExecutable(command)) return command;
    return std::nullopt;
  }
  const std::string path = base::Getenv("PATH");
  if (path.empty()) return std::nullopt;
  for (std::size_t start = 0;;) {
    const std::size_t colon = path.find(':', start);
    std::string dir = path.substr(start, colon == std::string::npos ? colon : colon - start);
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + command;
    if (isExecutable(candidate)) {
      if (dir.front() != '/') return std::nullopt;
      return candidate;
    }
    if (colon == std::string::npos) return std::nullopt;
    start = colon + 1;
  }
}

// This process's environment with `exec.env` and KUBERNETES_EXEC_INFO on top.
std::vector<std::string> childEnvironment(const ExecPluginConfig& config, bool interactive) {
  std::map<std::string, std::string> vars;
  std::vector<std::string> order;
  auto set = [&](const std::string& name, const std::string& value) {
    if (!vars.contains(name)) order.push_back(name);
    vars[name] = value;
  };
  for (char** e = environ; e && *e; ++e) {
    std::string entry = *e;
    size_t eq = entry.find('=');
    if (eq != std::string::npos) set(entry.substr(0, eq), entry.substr(eq + 1));
  }
  for (const auto& var : config.exec.env) set(var.name, var.value);
  set("KUBERNETES_EXEC_INFO", ExecInfoJson(config, interactive));
  std::vector<std::string> out;
  for (const auto& name : order) out.push_back(name + "=" + vars[name]);
  return out;
}

}  // namespace

base::Result<std::string> RunExecPlugin(const ExecPluginConfig& config) {
  const ExecConfig& exec = config.exec;
  bool terminal = ::isatty(0) == 1;
  bool interactive = false;
  if (exec.interactiveMode == "Always") {
    if (!terminal) {
      return base::Fail(
          "exec plugin cannot support interactive mode: standard input is not a terminal");
    }
    interactive = true;
  } else if (exec.interactiveMode != "Never") {
    interactive = terminal;
  }

  std::vector<std::string> args{exec.command};
  args.insert(args.end(), exec.args.begin(), exec.args.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = childEnvironment(config, interactive);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  const std::optional<std::string> file = lookPath(exec.command);
  if (!file) return base::Fail(notFound(exec));

  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return base::Fail(base::SystemError("exec: pipe", errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!interactive) posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // Nothing else of ours: libcurl opens its sockets without close-on-exec, and a plugin run
  // again after a 401 would hold the connection to the server.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // This program ignores SIGPIPE (see main); the plugin gets the default action back.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, file->c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (rc != 0) {
    // Found, and still it cannot be run (a missing or forbidden interpreter, a bad format).
    ::close(out[0]);
    return base::Fail(base::LowerCaseReason(base::SystemError("exec: fork/exec " + *file, rc)));
  }
  std::string output;
  bool tooLarge = false;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (output.size() + static_cast<size_t>(n) > kMaxOutput) {
      tooLarge = true;
      break;
    }
    output.append(buf, static_cast<size_t>(n));
  }
  ::close(out[0]);
  if (tooLarge) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (tooLarge) return base::Fail("decoding stdout: the output is larger than 64 MiB");
  if (code != 0) {
    return base::Fail("exec: executable " + exec.command + " failed with exit code " +
                      std::to_string(code));
  }
  return output;
}

}  // namespace kube
