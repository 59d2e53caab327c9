// Finding the command named by the arguments, running it and reporting its errors.
#include <cctype>
#include <ostream>

#include "cli/command.hpp"
#include "cli/completion.hpp"
#include "cli/text.hpp"

namespace cli {
namespace {

// The list is built on the first call, so it is ready even when another static initializer calls
// SetProcessArgs first. Index 0 holds the program name, and the list stays empty until something
// is recorded.
std::vector<std::string>& processArgs() {
  static std::vector<std::string> args;
  return args;
}

// The recorded process arguments after the program name.
std::vector<std::string> defaultArgs() {
  // Without this guard begin() + 1 would step past the end of an empty list. It covers both an
  // unrecorded command line and an argc of 0.
  if (processArgs().empty()) return {};
  return {processArgs().begin() + 1, processArgs().end()};
}

// An empty noOptDefValue means the flag cannot stand alone. Boolean flags carry "true" there, so
// the word after them is left as an ordinary word.
bool takesValue(const Flag* flag) { return flag == nullptr || flag->noOptDefValue.empty(); }

// True when `s` is a flag word whose value is the next word ("--name v", "-n v"). Unknown flags
// count as taking a value, like flags defined further down the tree.
bool valueFollows(const std::string& s, const FlagSet& flags) {
  if (s.find('=') != std::string::npos) return false;
  if (s.starts_with("--")) return takesValue(flags.Lookup(std::string_view(s).substr(2)));
  // Only a two-character word such as "-n" can claim the next word. Longer ones such as "-nvalue"
  // count as complete in themselves.
  return s.size() == 2 && s[0] == '-' && takesValue(flags.ShorthandLookup(s[1]));
}

// The words of `args` that are neither flags nor flag values.
std::vector<std::string> stripFlags(const std::vector<std::string>& args, const Command& c) {
  std::vector<std::string> words;
  // The flags known to `c` decide which words are values, so the same arguments can give different
  // words for a parent and its child.
  FlagSet flags = c.AllFlags();
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& s = args[i];
    // Nothing after "--" can name a command. With -o taking a value, {"-o", "json", "get", "--",
    // "x"} yields only "get".
    if (s == "--") break;
    if (s.starts_with("-") && valueFollows(s, flags)) {
      ++i;
      continue;
    }
    if (!s.empty() && s[0] != '-') words.push_back(s);
  }
  return words;
}

// `args` without the first occurrence of `word` that is not a flag value.
std::vector<std::string> withoutWord(const std::vector<std::string>& args, const Command& c,
                                     const std::string& word) {
  FlagSet flags = c.AllFlags();
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& s = args[i];
    if (s == "--") break;
    // This walk skips flags and their values just as stripFlags does, so both agree on which
    // occurrence is meant. With -n taking a value, removing "get" from {"-n", "get", "get", "pod"}
    // drops index 2 and keeps the value at index 1.
    if (s.starts_with("-")) {
      if (valueFollows(s, flags)) ++i;
      continue;
    }
    if (s == word) {
      std::vector<std::string> out(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(i));
      out.insert(out.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      return out;
    }
  }
  return args;
}

Command* findNext(Command& c, const std::string& word) {
  // The first child in Children() order wins when a name and another child's alias coincide. A
  // null result is what ends the descent in Find.
  for (Command* child : c.Children()) {
    if (child->Name() == word || child->HasAlias(word)) return child;
  }
  return nullptr;
}

// The result starts with its own line breaks so that callers can append it straight to an error
// message. It is empty when no available child is close enough.
std::string suggestionsFor(const Command& c, const std::string& typed) {
  std::string out;
  auto lower = [](std::string s) {
    // std::tolower is undefined for negative values other than EOF, which a plain char can hold
    // for non-ASCII bytes, hence the cast.
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
  };
  for (Command* child : c.Children()) {
    if (!child->IsAvailableCommand()) continue;
    std::string name = child->Name();
    // The prefix test catches abbreviations too far away for the distance limit: "DE" still
    // suggests "deployment".
    if (EditDistance(typed, name) <= 2 || lower(name).starts_with(lower(typed))) {
      out += "\t" + name + "\n";
    }
  }
  return out.empty() ? out : "\n\nDid you mean this?\n" + out;
}

// The words shown after "Unknown help topic": [`a` `b`].
std::string helpTopic(const std::vector<std::string>& args) {
  std::string out = "[";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) out += ' ';
    // Backquotes cannot enclose a word that contains one, and control characters would break the
    // line, so those words go through Quote.
    bool plain = args[i].find_first_of("`\n\t\r") == std::string::npos;
    out += plain ? "`" + args[i] + "`" : Quote(args[i]);
  }
  return out + "]";
}

base::Error runHelpCommand(Command& helpCmd, const std::vector<std::string>& args) {
  Command* root = helpCmd.Root();
  // The search starts at the root, so topics are full command paths. With no arguments Find
  // returns the root itself, and plain "help" prints the root's help.
  FindResult found = root->Find(args);
  // An unknown topic prints a message and the root's usage but still returns no error, so Execute
  // reports success.
  if (found.command == nullptr || found.error) {
    helpCmd.OutOrStderr() << "Unknown help topic " << helpTopic(args) << "\n";
    auto usage = root->UsageString();
    if (!usage) return usage.error();
    helpCmd.OutOrStderr() << *usage;
    return {};
  }
  auto help = found.command->HelpString();
  if (!help) return help.error();
  found.command->OutOrStdout() << *help;
  return {};
}

}  // namespace

// The words are copied into strings, so argv need not outlive the call. A second call replaces the
// earlier record.
void SetProcessArgs(int argc, const char* const* argv) { processArgs().assign(argv, argv + argc); }

void Command::InitDefaultHelpCmd() {
  // A command without children gets no help command. The method can be called repeatedly: the
  // first useful call creates the command, later ones move it behind children added since.
  if (!HasSubCommands()) return;
  if (helpCommand_ == nullptr) {
    std::string name = Name();
    auto help = Command::New({
        .use = std::string(kHelpCommandUse),
        .shortHelp = "Help about any command",
        .longHelp = "Help provides help for any command in the application.\nSimply type " + name +
                    " help [path to command] for full details.",
        .run = runHelpCommand,
        .completeArgs =
            [](Command& c, const std::vector<std::string>& args, std::string_view toComplete) {
              Completions out;
              out.directive = kCompNoFileComp;
              // The words already typed choose the command whose children are offered. If they
              // don't resolve, the list stays empty but file names remain suppressed.
              FindResult found = c.Root()->Find(args);
              if (found.command == nullptr || found.error) return out;
              for (Command* sub : found.command->Commands()) {
                if (sub->IsAvailableCommand() && sub->Name().starts_with(toComplete)) {
                  out.candidates.push_back(sub->Name() + "\t" + sub->shortHelp);
                }
              }
              return out;
            },
    });
    helpCommand_ = AddCommand(std::move(help));
    return;
  }
  // Keep the help command last among the children.
  Command* help = helpCommand_;
  helpCommand_ = AddCommand(RemoveCommand(help));
}

// Each round takes the first non-flag word, matches it to a child, removes it and descends. If -v
// is boolean, {"-v", "get", "pods", "x"} becomes {"-v", "pods", "x"} and then {"-v", "x"}, with
// the pods command as result.
FindResult Command::Find(const std::vector<std::string>& args) {
  Command* c = this;
  std::vector<std::string> rest = args;
  while (true) {
    // The words are worked out again for each command because a child may define flags its parent
    // doesn't know, which changes what counts as a value.
    std::vector<std::string> words = stripFlags(rest, *c);
    if (words.empty()) break;
    Command* next = findNext(*c, words[0]);
    if (next == nullptr) break;
    // Only the command word goes. Flags placed before it stay in `rest`, so the command finally
    // chosen parses them.
    rest = withoutWord(rest, *c, words[0]);
    c = next;
  }
  FindResult result{.command = c, .args = rest};
  // Leftover words are accepted here for a command with its own validator, for one without
  // children and for any below the root. Execute checks groups below the root separately.
  if (c->validateArgs || !c->HasSubCommands() || c->HasParent()) return result;
  // A root with subcommands takes no unknown words.
  std::vector<std::string> words = stripFlags(rest, *c);
  if (!words.empty()) {
    result.error = base::Error("unknown command " + Quote(words[0]) + " for " +
                               Quote(c->CommandPath()) + suggestionsFor(*c, words[0]));
  }
  return result;
}

base::Error Command::Execute() {
  // Arguments are always resolved from the top of the tree, so calling this on a child runs the
  // whole program. From here on `this` is the root.
  if (parent_ != nullptr) return Root()->Execute();
  if (!prepared_) Prepare();
  std::vector<std::string> args = args_ ? *args_ : defaultArgs();

  // The completion request is answered before normal lookup, and only if no real child has that
  // name.
  if (!args.empty() && (args[0] == kCompleteCmd || args[0] == kCompleteNoDescCmd) &&
      findNext(*this, args[0]) == nullptr) {
    bool withDescriptions = args[0] == kCompleteCmd;
    Completions got = Complete(*this, {args.begin() + 1, args.end()}, ErrOrStderr());
    for (std::string candidate : got.candidates) {
      // The tab is cut before the newline: "get\tShow items" becomes "get" without descriptions.
      // When either character is absent, find gives npos and substr keeps the whole text.
      if (!withDescriptions) candidate = candidate.substr(0, candidate.find('\t'));
      candidate = candidate.substr(0, candidate.find('\n'));
      OutOrStdout() << TrimRightSpace(candidate) << "\n";
    }
    // The directive bits follow the candidates on a line of their own, such as ":4" for no file
    // completion.
    OutOrStdout() << ":" << got.directive << "\n";
    return {};
  }

  FindResult found = Find(args);
  // For a group "config" with a child "set", "config ste" fails here with a suggestion. Plain
  // "config" leaves no words, passes on to executeFound and gets its help shown.
  if (!found.error && found.command->HasParent() && !found.command->Runnable() &&
      found.command->HasSubCommands()) {
    // A command group below the root: a word that names none of its commands is an error too.
    std::vector<std::string> words = stripFlags(found.args, *found.command);
    if (!words.empty()) {
      found.error = base::Error("unknown command " + Quote(words[0]) + " for " +
                                Quote(found.command->CommandPath()) +
                                suggestionsFor(*found.command, words[0]));
    }
  }
  if (found.error) {
    Command* c = found.command != nullptr ? found.command : this;
    // Either the chosen command or the root can silence the message. The error is returned
    // regardless, so the caller still sees the failure.
    if (!c->silenceErrors && !silenceErrors) {
      c->ErrOrStderr() << "Error: " << found.error.Message() << "\n"
                       << "Run '" << c->CommandPath() << " --help' for usage.\n";
    }
    return found.error;
  }
  Command* cmd = found.command;
  bool helpRequested = false;
  // Help travels through a separate flag because it isn't a failure: when it renders, Execute
  // returns no error.
  base::Error err = cmd->executeFound(found.args, helpRequested);
  if (helpRequested) {
    auto help = cmd->HelpString();
    if (help) {
      cmd->OutOrStdout() << *help;
      return {};
    }
    // The usage text cannot be rendered either: report the template error alone.
    cmd->ErrOrStderr() << "Error: " << help.error().Message() << "\n";
    return help.error();
  }
  if (!err) return {};
  if (!cmd->silenceErrors && !silenceErrors) {
    cmd->ErrOrStderr() << "Error: " << err.Message() << "\n";
  }
  // Usage has its own switch, so silencing the error text alone still prints the usage block.
  if (!cmd->silenceUsage && !silenceUsage) {
    auto usage = cmd->UsageString();
    if (usage) {
      cmd->ErrOrStderr() << *usage << "\n";
    } else {
      cmd->ErrOrStderr() << "Error: " << usage.error().Message() << "\n";
    }
  }
  return err;
}

base::Error Command::executeFound(const std::vector<std::string>& args, bool& helpRequested) {
  if (!deprecated.empty()) {
    OutOrStderr() << "Command " << Quote(Name()) << " is deprecated, " << deprecated << "\n";
  }
  // Parsing comes first because the help flag and positional arguments are read from its outcome.
  // A parse error therefore wins over a help request.
  if (base::Error err = ParseFlags(args)) return err;
  auto help = AllFlags().GetBool("help");
  if (!help) return base::Error("\"help\" flag declared as non-bool");
  // Help is checked before validation and hooks, so it works even when required arguments are
  // missing.
  if (*help) {
    helpRequested = true;
    return {};
  }
  if (!Runnable()) {
    helpRequested = true;
    return {};
  }
  // The hooks and run share this copy, so they see the same list even if parsedArgs_ changes
  // meanwhile.
  const std::vector<std::string> positional = parsedArgs_;
  if (validateArgs) {
    if (base::Error err = validateArgs(*this, positional)) return err;
  }
  // Only the nearest persistentPreRun runs, starting with this command's own; a parent's is
  // ignored once a closer one is found. It receives the command being executed, not the ancestor
  // that defines it.
  for (Command* p = this; p != nullptr; p = p->parent_) {
    if (p->persistentPreRun) {
      if (base::Error err = p->persistentPreRun(*this, positional)) return err;
      break;
    }
  }
  if (preRun) {
    if (base::Error err = preRun(*this, positional)) return err;
  }
  return run(*this, positional);
}

}  // namespace cli
