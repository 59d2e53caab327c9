// The family's help layout: usage text as the user sees the command in the parent CLI.
#pragma once

#include <optional>
#include <string>

#include "cli/command.hpp"
#include "runtime/plugin/invocation_context.hpp"

namespace runtime {

// The whole usage text of `cmd`: usage, aliases, examples, available commands, flags, global
// flags, additional help topics and the footer. Reads the invocation context afresh.
std::string printHelp(const cli::Command& cmd);

// "Usage:" and the use line and/or "[command]" line, both prefixed "  zarn".
std::string formatUsageHelpSection(const cli::Command& cmd);

// The closing "Use \"... [command] --help\" ..." hint; empty without available subcommands.
std::string formatHelpFooter(const cli::Command& cmd);

// The use line as invoked through the parent CLI (the framework's one without a mapped source).
std::string useLineEx(const cli::Command& cmd, const std::optional<InvocationContext>& context);

// The command path as invoked: the invocation string under a mapped source, else the
// framework's command path.
std::string commandPathEx(const cli::Command& cmd, const std::optional<InvocationContext>& context);

// The command's display name (or invoked name, or name) and its aliases, joined by ", ".
std::string aliasesWithMappedName(const cli::Command& cmd);

}  // namespace runtime
