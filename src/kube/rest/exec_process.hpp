// Running an exec credential plugin as a child process.
#pragma once

#include <string>

#include "base/error.hpp"
#include "kube/rest/rest_config.hpp"

namespace kube {

// Runs the plugin of `config` and returns what it printed on standard output. Its environment
// is this process's, then exec.env (later entries win), then KUBERNETES_EXEC_INFO; standard
// error goes to ours; standard input is ours only when the run is interactive (interactiveMode
// Always, or IfAvailable with a terminal on standard input), else /dev/null. The command is
// looked up as kubectl does (a bare name on PATH, skipping entries that cannot be searched and
// files that are not executable). Errors:
//   exec: executable NAME not found  (+ help text and the installHint)
//   exec: fork/exec FILE: REASON  (found, yet the system would not run it)
//   exec: executable PATH failed with exit code N
//   exec plugin cannot support interactive mode: standard input is not a terminal
base::Result<std::string> RunExecPlugin(const ExecPluginConfig& config);

}  // namespace kube
