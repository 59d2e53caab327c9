// The plugin object: the root command built from the descriptor, the plugin's own commands
// added to it, and its execution.
#pragma once

#include <memory>
#include <vector>

#include "base/error.hpp"
#include "cli/command.hpp"
#include "runtime/plugin/descriptor.hpp"
#include "runtime/plugin/root_command.hpp"

namespace runtime {

// Owns the root command and, through it, the whole command tree.
class Plugin {
 public:
  explicit Plugin(std::unique_ptr<cli::Command> root) : Cmd(std::move(root)) {}

  // Adds each of `commands`, in order, as a child of the root command.
  void AddCommands(std::vector<std::unique_ptr<cli::Command>> commands);
  // Copies the "target" annotation down the tree, then runs the tree with the process's
  // arguments; returns the command's (already reported) error.
  base::Error Execute();

  std::unique_ptr<cli::Command> Cmd;
};

// Builds the plugin from `descriptor`: fills defaults, validates ("invalid PluginDescriptor
// specified: <problems>"), builds the root with `describe`, `version` and `info`, and adds the
// hidden `lint`, `generate-docs` and `post-install` commands. The descriptor is shared with
// those hidden commands, which read it (and `info`/`generate-docs` change its command map) when
// they run.
base::Result<std::unique_ptr<Plugin>> NewPlugin(const DescriptorRef& descriptor);

// Gives every command below `cmd` without its own "target" annotation its parent's value.
void propagateTargetAnnotation(cli::Command& cmd);

}  // namespace runtime
