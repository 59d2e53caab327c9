// A private mount namespace for tests that mount a small tmpfs or bind-mount a single file,
// without touching the machine's own mounts.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/process.hpp"

namespace support {

// Held open by a child process that waits until the object goes away. Making one needs root,
// or the root of a user namespace (how ./dev runs the tests for a normal user).
class MountNamespace {
 public:
  // The namespace, or nullptr with `whyNot` saying why the kernel refused it.
  static std::unique_ptr<MountNamespace> Make(std::string& whyNot);
  ~MountNamespace();  // ends the holder, which takes its mounts with it
  MountNamespace(const MountNamespace&) = delete;
  MountNamespace& operator=(const MountNamespace&) = delete;

  // Runs `body` in a child inside the namespace; its return value is the exit status.
  ProcessResult Run(const std::function<int()>& body, const ProcessOptions& options = {}) const;
  // Runs `argv` inside the namespace (argv[0] looked up in PATH when it has no "/").
  ProcessResult RunProcess(const std::vector<std::string>& argv,
                           const ProcessOptions& options = {}) const;

  // mount(2) inside the namespace: "" when done, else what failed.
  std::string MountTmpfs(const std::filesystem::path& dir, const std::string& options) const;
  std::string BindFile(const std::filesystem::path& source,
                       const std::filesystem::path& target) const;
  // An overlay on the directory `dir` whose changes go to `upper` (with `work`, an empty
  // directory beside it, both on a file system that is no overlay, such as a tmpfs): files of
  // `dir` can then be removed or replaced, through Inside(), for the namespace only.
  std::string MountOverlay(const std::filesystem::path& dir, const std::filesystem::path& upper,
                           const std::filesystem::path& work) const;

  // `path` as the namespace sees it, reachable from outside it (through the holder's root).
  std::filesystem::path Inside(const std::filesystem::path& path) const;

 private:
  MountNamespace(pid_t holder, int hold) : holder_(holder), hold_(hold) {}
  std::string mount(const std::string& what, const std::function<int()>& call) const;

  pid_t holder_;
  int hold_;  // the holder runs until this pipe end is closed
};

}  // namespace support
