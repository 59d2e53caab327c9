// Running a program, or a function in a forked child, and collecting what it printed.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace support {

struct ProcessResult {
  int exitCode = -1;  // exit status, or 128 + signal number when killed by a signal
  std::string out;    // everything written to standard output
  std::string err;    // everything written to standard error
};

struct ProcessOptions {
  // Variables to set (a value) or remove (nullopt) on top of this process's environment.
  std::map<std::string, std::optional<std::string>> env = {};
  std::string input = {};    // written to the child's standard input, then closed
  std::string workDir = {};  // "" = this process's working directory
  int timeoutSeconds = 60;   // the child is killed (SIGKILL) after this long
};

// In a child: replaces the process with `argv` (argv[0] looked up in PATH when it has no "/");
// returns 127 with the reason on standard error only when that fails.
int ExecArgv(const std::vector<std::string>& argv);

// Runs `argv` (argv[0] looked up in PATH when it has no "/") and waits for it.
ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// Runs `body` in a forked child whose exit status is `body`'s return value (or the status of
// an exit() inside it); standard output and error are captured. For fatal-exit paths.
ProcessResult RunInChild(const std::function<int()>& body, const ProcessOptions& options = {});

}  // namespace support
