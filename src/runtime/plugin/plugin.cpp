/*
 * Assembles a plugin from its descriptor and runs it. `NewPlugin` checks the descriptor before
 * building the tree, callers may then add commands, and `Execute` spreads the "target" annotation
 * and starts the root.
 */
#include "runtime/plugin/plugin.hpp"

#include "runtime/plugin/lint.hpp"

namespace runtime {

base::Result<std::unique_ptr<Plugin>> NewPlugin(const DescriptorRef& descriptor) {
  if (!descriptor) return base::Fail("invalid PluginDescriptor specified: no descriptor");
  // Defaults come first, so validation sees the completed descriptor.
  ApplyDefaultConfig(*descriptor);
  if (base::Error err = ValidatePlugin(*descriptor)) {
    return base::Fail(err.Wrap("invalid PluginDescriptor specified"));
  }
  auto plugin = std::make_unique<Plugin>(newRootCmd(descriptor));
  plugin->Cmd->AddCommand(lint::newLintCmd());
  plugin->Cmd->AddCommand(newGenDocsCmd(descriptor));
  plugin->Cmd->AddCommand(newPostInstallCmd(descriptor));
  plugin->Cmd->Prepare();
  return plugin;
}

void Plugin::AddCommands(std::vector<std::unique_ptr<cli::Command>> commands) {
  for (auto& cmd : commands) Cmd->AddCommand(std::move(cmd));
}

base::Error Plugin::Execute() {
  // Done at execution rather than in `NewPlugin`, so that commands added in between are reached
  // too.
  propagateTargetAnnotation(*Cmd);
  return Cmd->Execute();
}

void propagateTargetAnnotation(cli::Command& cmd) {
  static const std::string kTarget = "target";
  const cli::Command* parent = cmd.Parent();
  if (parent != nullptr && parent->annotations) {
    auto found = parent->annotations->find(kTarget);
    if (found != parent->annotations->end()) {
      if (!cmd.annotations) cmd.annotations.emplace();
      // `try_emplace` leaves a value the command already has untouched.
      cmd.annotations->try_emplace(kTarget, found->second);
    }
  }
  // Children come after their parent is settled, so a value travels down through any number of
  // levels.
  for (cli::Command* child : cmd.Children()) propagateTargetAnnotation(*child);
}

}  // namespace runtime
