// The `namespaces` plugin executable: builds the plugin (fatal when the descriptor is invalid),
// adds `get`, runs the tree with the process's arguments; the exit status is 0 or 1.
#include <signal.h>

#include <iostream>

#include "base/exit.hpp"
#include "base/heap_tuning.hpp"
#include "base/stdout_check.hpp"
#include "cli/command.hpp"
#include "namespaces/get_command.hpp"
#include "namespaces/man_page.hpp"
#include "runtime/log/logger.hpp"
#include "runtime/output/colorizer.hpp"
#include "runtime/plugin/plugin.hpp"

namespace namespaces {

int Main() {
  base::TuneHeap();
  // A reader that goes away early (`get | head`) is no reason to stop: writes to the closed pipe
  // fail with EPIPE instead of killing the process, and the kubeconfig write-back completes.
  // Credential plugins get the default action back (see RunExecPlugin).
  ::signal(SIGPIPE, SIG_IGN);
  base::WatchStdoutWrites();
  // Logging (its shared writer, then the default logger) was set up during static
  // initialisation, before main; the colouriser comes next, then the commands.
  runtime::NewColorizer();
  auto getCmd = NewGetCommand();
  auto plugin = runtime::NewPlugin(NewDescriptor());
  if (!plugin) runtime::Fatal(plugin.error(), "");
  std::vector<std::unique_ptr<cli::Command>> commands;
  commands.push_back(std::move(getCmd));
  (*plugin)->AddCommands(std::move(commands));
  AddManPageCommand(*(*plugin)->Cmd);
  base::ExitStatus status = (*plugin)->Execute() ? base::kExitFailure : base::kExitSuccess;
  // Writers ignore write errors of standard output; output lost to a full disk or a closed file
  // still fails the run, once, here.
  if (base::Error lost = base::StdoutWriteError()) {
    std::cerr << "Error: " << lost.Message() << "\n";
    status = base::kExitFailure;
  }
  return status;
}

}  // namespace namespaces

int main(int argc, char** argv) {
  cli::SetProcessArgs(argc, argv);
  return namespaces::Main();
}
