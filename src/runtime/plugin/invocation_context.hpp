// How the parent CLI invoked a mapped command, read from its three environment variables.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace runtime {

namespace cli_env {
inline constexpr const char* kInvokedGroup = "ZARN_CLI_INVOKED_GROUP";
inline constexpr const char* kInvokedCommand = "ZARN_CLI_INVOKED_COMMAND";
inline constexpr const char* kCommandMappedFrom = "ZARN_CLI_COMMAND_MAPPED_FROM";
}  // namespace cli_env

// The group and name under which the user invoked a command, and the plugin path it maps from.
class InvocationContext {
 public:
  InvocationContext(std::string invokedGroup, std::string invokedCommand,
                    std::string sourceCommandPath)
      : invokedGroup_(std::move(invokedGroup)),
        invokedCommand_(std::move(invokedCommand)),
        sourceCommandPath_(std::move(sourceCommandPath)) {}

  // The invoked group and command joined by a blank, blank parts dropped.
  std::string CLIInvocationString() const;
  // The plugin command path (below the root) the invoked command is mapped from.
  const std::string& MappedSourceCommandPath() const { return sourceCommandPath_; }
  // The name the user typed for the command.
  const std::string& InvokedCommandName() const { return invokedCommand_; }
  // The group path the command was invoked under.
  const std::string& InvokedGroupPath() const { return invokedGroup_; }

 private:
  std::string invokedGroup_;
  std::string invokedCommand_;
  std::string sourceCommandPath_;
};

// The context in the environment now; none when the group and the command are both empty.
// Never cached: every call reads the environment again.
std::optional<InvocationContext> GetInvocationContext();

// The parts that are not blank (after trimming), untrimmed, joined by one blank.
std::string buildInvocationString(const std::vector<std::string>& parts);

// The words of a command path, split at every run of white space.
std::vector<std::string> hierarchyFromPath(std::string_view path);

}  // namespace runtime
