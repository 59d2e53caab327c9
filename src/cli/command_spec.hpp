// The settings of a command node, as plain data (designated initialisers).
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "cli/flag.hpp"

namespace cli {

class Command;

// Annotation key whose value replaces the root's name as the first word of every command path.
inline constexpr std::string_view kCommandDisplayNameAnnotation = "cli_display_name";
// Use line of the framework's help command.
inline constexpr std::string_view kHelpCommandUse = "help [command]";

// Annotations of a command: string -> string.
using Annotations = std::map<std::string, std::string>;
// A hook: gets the executed command and its positional arguments; a non-empty error stops the
// run and is reported.
using Hook = std::function<base::Error(Command& cmd, const std::vector<std::string>& args)>;

// The framework's default `completion` command, added to a root with subcommands at Execute.
struct CompletionOptions {
  bool hiddenDefaultCmd = false;  // add it hidden
};

// Every setting of a command node; a Command is built from one (designated initialisers).
struct CommandSpec {
  std::string use;  // "name [args]"; the name is the first word
  std::vector<std::string> aliases = {};
  std::string shortHelp = {};
  std::string longHelp = {};
  std::string example = {};
  std::optional<Annotations> annotations = {};  // nullopt = no table at all
  bool hidden = false;
  std::string deprecated = {};  // non-empty: deprecated with this message
  Hook persistentPreRun = {};   // the nearest one up from the command runs
  Hook preRun = {};
  Hook run = {};                             // a command without it is not runnable
  Hook validateArgs = {};                    // checks positional arguments (NoArgs, ...)
  CompletionFunc completeArgs = {};          // positional-argument completion
  std::string usageTemplate = {};            // "" = nearest ancestor's, else default layout
  bool silenceUsage = false;                 // no usage text after an error
  bool silenceErrors = false;                // no "Error: ..." line
  bool disableFlagsInUseLine = false;        // no " [flags]" in the use line
  bool disableAutoGenTag = false;            // no generated-on stamp in Markdown docs
  CompletionOptions completionOptions = {};  // read on the root only
};

// Positional-argument checks for CommandSpec::validateArgs.
Hook NoArgs();

}  // namespace cli
