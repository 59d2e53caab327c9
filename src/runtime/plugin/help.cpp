#include "runtime/plugin/help.hpp"

#include "runtime/output/colorizer.hpp"
#include "runtime/output/text_helpers.hpp"
#include "runtime/plugin/command_map.hpp"

namespace runtime {
namespace {

bool hasMappedSource(const std::optional<InvocationContext>& context) {
  return context && !context->MappedSourceCommandPath().empty();
}

bool isBlank(const std::string& text) { return TrimRightSpace(text).empty(); }

std::string heading(std::string_view title) { return "\n" + Bold(title) + "\n"; }

std::string join(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += separator;
    out += items[i];
  }
  return out;
}

}  // namespace

std::string useLineEx(const cli::Command& cmd, const std::optional<InvocationContext>& context) {
  if (!hasMappedSource(context)) return cmd.UseLine();
  const std::string invoked = context->CLIInvocationString();
  auto names = hierarchyFromMappedCommandPath(context->MappedSourceCommandPath(), cmd);
  if (!names) return invoked;
  if (!names->empty()) {
    if (BeginsWith(cmd.use, names->back())) names->back() = cmd.use;
    return invoked + " " + join(*names, " ");
  }
  const std::string name = cmd.Name();
  if (BeginsWith(cmd.use, name)) return invoked + cmd.use.substr(name.size());
  return invoked;
}

std::string commandPathEx(const cli::Command& cmd,
                          const std::optional<InvocationContext>& context) {
  if (hasMappedSource(context)) return context->CLIInvocationString();
  return cmd.CommandPath();
}

std::string formatUsageHelpSection(const cli::Command& cmd) {
  const std::optional<InvocationContext> context = GetInvocationContext();
  std::string out = Bold("Usage:") + "\n";
  if (cmd.Runnable()) out += buildInvocationString({"  zarn", useLineEx(cmd, context)}) + "\n";
  if (cmd.HasAvailableSubCommands()) {
    if (cmd.Runnable()) out += "\n";
    out += buildInvocationString({"  zarn", commandPathEx(cmd, context), "[command]"}) + "\n";
  }
  return out;
}

std::string formatHelpFooter(const cli::Command& cmd) {
  if (!cmd.HasAvailableSubCommands()) return "";
  const std::string extended = commandPathEx(cmd, GetInvocationContext());
  std::string invocation;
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
  std::vector<std::string> items;
  const auto display = cmd.annotations
                           ? cmd.annotations->find(std::string(cli::kCommandDisplayNameAnnotation))
                           : cli::Annotations::const_iterator{};
  if (cmd.annotations && display != cmd.annotations->end()) {
    items.push_back(display->second);
  } else {
    const std::optional<InvocationContext> context = GetInvocationContext();
    bool isMappedSource = false;
    if (hasMappedSource(context)) {
      auto names = hierarchyFromMappedCommandPath(context->MappedSourceCommandPath(), cmd);
      isMappedSource = names && names->empty();
    }
    items.push_back(isMappedSource ? context->InvokedCommandName() : cmd.Name());
  }
  items.insert(items.end(), cmd.aliases.begin(), cmd.aliases.end());
  return join(items, ", ");
}

std::string printHelp(const cli::Command& cmd) {
  std::string out = formatUsageHelpSection(cmd);
  if (!cmd.aliases.empty()) out += heading("Aliases:") + "  " + aliasesWithMappedName(cmd) + "\n";
  if (cmd.HasExample()) out += heading("Examples:") + "  " + cmd.example + "\n";
  if (cmd.HasAvailableSubCommands()) {
    out += heading("Available Commands:");
    for (const cli::Command* child : cmd.Commands()) {
      if (!child->IsAvailableCommand()) continue;
      out += "  " + Rpad(child->Name(), child->NamePadding()) + " " + child->shortHelp + "\n";
    }
  }
  const cli::FlagSet local = cmd.LocalFlags();
  if (local.HasAvailableFlags()) {
    out += heading("Flags:") + TrimRightSpace(local.FlagUsages()) + "\n";
  }
  const cli::FlagSet inherited = cmd.InheritedFlags();
  if (inherited.HasAvailableFlags()) {
    out += heading("Global Flags:") + TrimRightSpace(inherited.FlagUsages()) + "\n";
  }
  if (cmd.HasHelpSubCommands()) {
    out += heading("Additional help topics:");
    for (const cli::Command* child : cmd.Commands()) {
      if (!child->IsAdditionalHelpTopicCommand()) continue;
      out += "  " + Rpad(child->CommandPath(), child->CommandPathPadding()) + " " +
             child->shortHelp + "\n";
    }
  }
  return out + formatHelpFooter(cmd);
}

}  // namespace runtime
