// Command nodes: settings, the tree (which owns its nodes), flags, lookup and execution.
#pragma once

#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "cli/command_spec.hpp"
#include "cli/flag_set.hpp"

namespace cli {

class Command;

// The result of looking up a command from command-line words.
struct FindResult {
  Command* command = nullptr;          // deepest command selected (may be set with an error)
  std::vector<std::string> args = {};  // the words left for it (flags and positionals)
  base::Error error = {};              // e.g. unknown command "x" for "root"
};

class Command : public CommandSpec {
 public:
  explicit Command(CommandSpec spec = {});
  static std::unique_ptr<Command> New(CommandSpec spec) {
    return std::make_unique<Command>(std::move(spec));
  }
  ~Command();
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  // --- Tree. The parent owns its children; children keep the order they were added in.
  // Adds `child` (which must not be this command or one of its ancestors) and returns it.
  // Updates the name / command-path / use paddings with the child's lengths.
  Command* AddCommand(std::unique_ptr<Command> child);
  void AddCommands(std::vector<std::unique_ptr<Command>> children);
  // Detaches `child` and hands it back (nullptr when it is not a child). Paddings are measured
  // again over the remaining children. A detached node can be added anywhere again.
  std::unique_ptr<Command> RemoveCommand(Command* child);
  Command* Parent() const { return parent_; }
  bool HasParent() const { return parent_ != nullptr; }
  Command* Root();
  // Children in the order added.
  std::vector<Command*> Children() const;
  // Children sorted by name (stable): the order of listings and lookups by hierarchy.
  std::vector<Command*> Commands() const;
  bool HasSubCommands() const { return !children_.empty(); }
  // A new parentless node with every setting of this one (flag sets shared, streams and
  // paddings copied) and no children.
  std::unique_ptr<Command> CopySettings() const;
  // CopySettings plus copies of the whole subtree; the copy's help command is the copy of this
  // node's help command. This node is unchanged.
  std::unique_ptr<Command> Clone() const;
  // The help command of this node (set on the root by Prepare), or nullptr.
  Command* HelpCommand() const { return helpCommand_; }
  // Adds the "help [command]" child to a node with subcommands (moving it last when present).
  void InitDefaultHelpCmd();
  // Adds the `completion` command (bash/zsh/fish/powershell) per completionOptions (moving it
  // last when present).
  void InitDefaultCompletionCmd();
  // Gives the tree what the framework adds to every tree: on the root, the help command and the
  // completion command, both last among its children; on every node, the help flag. Repeating
  // it only adds what commands attached since lack. Execute prepares a tree that has changed
  // since it was last prepared.
  void Prepare();

  // --- Names.
  // The use line up to its first blank.
  std::string Name() const;
  // The display-name annotation's value when present, else Name().
  std::string DisplayName() const;
  // Parent's command path + " " + Name(); for a root, DisplayName().
  std::string CommandPath() const;
  // Parent's command path + " " + use (root: use), + " [flags]" when the command has available
  // flags, does not disable them in its use line, and the text lacks "[flags]".
  std::string UseLine() const;
  // Name and aliases joined with ", ".
  std::string NameAndAliases() const;
  bool HasAlias(std::string_view word) const;
  // max(11, longest name / command path / use among the parent's children).
  int NamePadding() const;
  int CommandPathPadding() const;

  // --- Kinds.
  bool Runnable() const { return static_cast<bool>(run); }
  bool HasExample() const { return !example.empty(); }
  // Not deprecated, not hidden, not its parent's help command, runnable or with an available child.
  bool IsAvailableCommand() const;
  bool HasAvailableSubCommands() const;
  // Not runnable, deprecated or hidden, and every child is an additional help topic.
  bool IsAdditionalHelpTopicCommand() const;
  bool HasHelpSubCommands() const;

  // --- Flags.
  // The command's own non-persistent flags (define local flags here).
  FlagSet& Flags() { return *flags_; }
  const FlagSet& Flags() const { return *flags_; }
  // The command's persistent flags (inherited by its descendants).
  FlagSet& PersistentFlags() { return *persistentFlags_; }
  const FlagSet& PersistentFlags() const { return *persistentFlags_; }
  // Own flags plus own persistent flags (a view sharing the flags).
  FlagSet LocalFlags() const;
  // Persistent flags of the ancestors (nearest first wins) not shadowed by a local flag.
  FlagSet InheritedFlags() const;
  // LocalFlags then InheritedFlags: what parsing this command accepts.
  FlagSet AllFlags() const;
  bool HasAvailableFlags() const;
  // The help flag this command gets from InitDefaultHelpFlag: "-h, --help" ("help for <name>";
  // "--help" alone when -h is taken), or nullptr when the command already has a "help" flag.
  std::shared_ptr<Flag> DefaultHelpFlag() const;
  // Adds DefaultHelpFlag() to Flags().
  void InitDefaultHelpFlag();
  // Registers value completion for flag `name` (own or persistent); fails when it is missing.
  base::Error RegisterFlagCompletion(std::string_view name, CompletionFunc fn);
  // Parses `args` against AllFlags(); positional arguments go to ParsedArgs().
  base::Error ParseFlags(const std::vector<std::string>& args);
  const std::vector<std::string>& ParsedArgs() const { return parsedArgs_; }

  // --- Streams. Unset streams come from the nearest ancestor, else the process's.
  void SetOut(std::ostream* out) { out_ = out; }
  void SetErr(std::ostream* err) { err_ = err; }
  std::ostream& OutOrStdout() const;
  std::ostream& OutOrStderr() const;
  std::ostream& ErrOrStderr() const;

  // --- Help and usage.
  // The usage text: this command's usage template or its nearest ancestor's, else the default
  // layout. Fails on a template with an unsupported action or an unknown function.
  base::Result<std::string> UsageString() const;
  // Long help (or short) right-trimmed + "\n\n" when non-empty, then the usage text when the
  // command is runnable or has subcommands.
  base::Result<std::string> HelpString() const;

  // --- Lookup and execution.
  // Selects the command named by the non-flag words (names or aliases; values of non-bool
  // flags skipped). A root with subcommands rejects an unknown first word with
  // "unknown command \"x\" for \"<path>\"" plus suggestions; below the root the lookup stops at
  // the first word that selects nothing (a partial match, no error).
  FindResult Find(const std::vector<std::string>& args);
  // Arguments for Execute; when never set, the process's arguments recorded by SetProcessArgs,
  // without the program name.
  void SetArgs(std::vector<std::string> args) { args_ = std::move(args); }
  // Runs the tree from its root: finds the command (a command group below the root also
  // rejects an unknown word), parses its flags, runs the nearest persistent pre-run hook, the
  // pre-run and run hooks, and reports errors on the error stream ("Error: msg", then the usage
  // text and a newline unless silenced). A command without run hook, or -h/--help, prints help.
  // "__complete" / "__completeNoDesc" as first argument print completion candidates.
  base::Error Execute();

 private:
  base::Error executeFound(const std::vector<std::string>& args, bool& helpRequested);
  void remeasure();
  void addHelpFlags();
  // The stream set on the nearest of this command and its ancestors, else `fallback`.
  std::ostream& streamOr(std::ostream* Command::*stream, std::ostream& fallback) const;

  Command* parent_ = nullptr;
  std::vector<std::unique_ptr<Command>> children_;
  Command* helpCommand_ = nullptr;
  Command* completionCommand_ = nullptr;
  bool prepared_ = false;  // on a root: nothing attached below it since Prepare
  std::shared_ptr<FlagSet> flags_;
  std::shared_ptr<FlagSet> persistentFlags_;
  std::vector<std::string> parsedArgs_;
  std::optional<std::vector<std::string>> args_;
  std::ostream* out_ = nullptr;
  std::ostream* err_ = nullptr;
  int maxCommandPathLen_ = 0;
  int maxNameLen_ = 0;
};

// Records the process's arguments (argv[0] included) for Execute.
void SetProcessArgs(int argc, const char* const* argv);

}  // namespace cli
