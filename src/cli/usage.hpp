// The usage text of a command: one layout, with the parts a program may word its own way.
#pragma once

#include <string>
#include <string_view>

namespace cli {

class Command;

// The parts of the usage layout that a program may change. The defaults give the framework's
// own usage text; a program overrides the parts it words differently.
class UsageFormatter {
 public:
  virtual ~UsageFormatter() = default;
  // A section heading ("Usage:", "Flags:", ...).
  virtual std::string Heading(std::string_view title) const;
  // The lines under "Usage:", each ending in a newline: the use line of a runnable command and
  // the "[command]" line of a command with available subcommands.
  virtual std::string UsageLines(const Command& cmd) const;
  // The text under "Aliases:" after its two-blank indent.
  virtual std::string Aliases(const Command& cmd) const;
  // The text under "Examples:".
  virtual std::string Example(const Command& cmd) const;
  // Whether the parent's help command is listed under "Available Commands:".
  virtual bool ListsHelpCommand() const { return true; }
  // The closing hint, with its leading empty line, or "" for none.
  virtual std::string Footer(const Command& cmd) const;
};

// The usage text of `cmd` in the one layout: "Usage:", then Aliases, Examples, Available
// Commands, Flags, Global Flags and Additional help topics when the command has them, each
// after an empty line, then the footer.
std::string RenderUsage(const Command& cmd, const UsageFormatter& formatter);

}  // namespace cli
