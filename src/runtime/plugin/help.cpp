/*
 * Renders a command's help as the user sees it in the parent CLI. `printHelp` passes a
 * `FamilyFormatter` to the framework's renderer, which calls back for the usage lines, aliases,
 * example and footer. The helpers behind those callbacks read the invocation context from the
 * environment, and a mapped source path in it makes them use the invoked names in place of the
 * framework's own.
 */
#include "runtime/plugin/help.hpp"

#include "cli/usage.hpp"
#include "runtime/output/colorizer.hpp"
#include "runtime/output/text_helpers.hpp"
#include "runtime/plugin/command_map.hpp"

namespace runtime {
namespace {

// A context may exist with an empty source path, when only the group or command variable is set;
// the helpers then keep the framework's names.
bool hasMappedSource(const std::optional<InvocationContext>& context) {
  return context && !context->MappedSourceCommandPath().empty();
}

bool isBlank(const std::string& text) { return TrimRightSpace(text).empty(); }

std::string join(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += separator;
    out += items[i];
  }
  return out;
}

// The lines under the "Usage:" heading, each prefixed "  zarn".
std::string usageLines(const cli::Command& cmd) {
  const std::optional<InvocationContext> context = GetInvocationContext();
  std::string out;
  // The two leading blanks survive because `buildInvocationString` drops blank parts but does not
  // trim the ones it keeps.
  if (cmd.Runnable()) out += buildInvocationString({"  zarn", useLineEx(cmd, context)}) + "\n";
  if (cmd.HasAvailableSubCommands()) {
    // A command that both runs and has subcommands gets two usage lines, parted by an empty one.
    if (cmd.Runnable()) out += "\n";
    out += buildInvocationString({"  zarn", commandPathEx(cmd, context), "[command]"}) + "\n";
  }
  return out;
}

}  // namespace

std::string useLineEx(const cli::Command& cmd, const std::optional<InvocationContext>& context) {
  if (!hasMappedSource(context)) return cmd.UseLine();
  const std::string invoked = context->CLIInvocationString();
  // An empty hierarchy means `cmd` is the mapped command itself; a filled one is the path to
  // append to the invocation.
  auto names = hierarchyFromMappedCommandPath(context->MappedSourceCommandPath(), cmd);
  if (!names) return invoked;
  if (!names->empty()) {
    // The last name gives way to the whole use line so that arguments show: invoked as "ops fetch"
    // with names {"node", "get"} and use "get NAME", the result is "ops fetch node get NAME".
    if (BeginsWith(cmd.use, names->back())) names->back() = cmd.use;
    return invoked + " " + join(*names, " ");
  }
  const std::string name = cmd.Name();
  // The invoked name replaces the command's own, so only the rest of the use line is kept: use
  // "get NAME" invoked as "ops fetch" gives "ops fetch NAME".
  if (BeginsWith(cmd.use, name)) return invoked + cmd.use.substr(name.size());
  return invoked;
}

std::string commandPathEx(const cli::Command& cmd,
                          const std::optional<InvocationContext>& context) {
  if (hasMappedSource(context)) return context->CLIInvocationString();
  return cmd.CommandPath();
}

std::string formatUsageHelpSection(const cli::Command& cmd) {
  return Bold("Usage:") + "\n" + usageLines(cmd);
}

std::string formatHelpFooter(const cli::Command& cmd) {
  if (!cmd.HasAvailableSubCommands()) return "";
  const std::string extended = commandPathEx(cmd, GetInvocationContext());
  std::string invocation;
  // The test looks at the framework's path, not at `extended`: below a root named "zarn" no second
  // prefix is added.
  if (BeginsWith(cmd.CommandPath(), "zarn ")) {
    invocation = extended;
  } else if (isBlank(extended)) {
    invocation = "zarn";
  } else {
    invocation = "zarn " + extended;
  }
  return "\nUse \"" + invocation + " [command] --help\" for more information about a command.\n";
}

std::string aliasesWithMappedName(const cli::Command& cmd) {
  std::vector<std::string> items{cmd.DisplayName()};
  // An explicit display name wins over the invoked name, so the environment is then not read at
  // all.
  const bool hasDisplayName =
      cmd.annotations && cmd.annotations->contains(std::string(cli::kCommandDisplayNameAnnotation));
  if (!hasDisplayName) {
    // The mapped source itself shows under the name it was invoked as.
    const std::optional<InvocationContext> context = GetInvocationContext();
    if (hasMappedSource(context)) {
      auto names = hierarchyFromMappedCommandPath(context->MappedSourceCommandPath(), cmd);
      if (names && names->empty()) items.front() = context->InvokedCommandName();
    }
  }
  // The name always comes first: "get" with aliases "g" and "show" gives "get, g, show", and
  // without aliases it stands alone.
  items.insert(items.end(), cmd.aliases.begin(), cmd.aliases.end());
  return join(items, ", ");
}

namespace {

// The family's wording of the framework's usage layout.
class FamilyFormatter : public cli::UsageFormatter {
 public:
  std::string Heading(std::string_view title) const override { return Bold(title); }
  std::string UsageLines(const cli::Command& cmd) const override { return usageLines(cmd); }
  std::string Aliases(const cli::Command& cmd) const override { return aliasesWithMappedName(cmd); }
  std::string Example(const cli::Command& cmd) const override { return "  " + cmd.example; }
  bool ListsHelpCommand() const override { return false; }
  std::string Footer(const cli::Command& cmd) const override { return formatHelpFooter(cmd); }
};

}  // namespace

std::string printHelp(const cli::Command& cmd) { return cli::RenderUsage(cmd, FamilyFormatter()); }

}  // namespace runtime
