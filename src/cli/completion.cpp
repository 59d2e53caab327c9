// The `__complete` request logic and the `completion` command.
#include "cli/completion.hpp"

#include <ostream>

#include "cli/command.hpp"

namespace cli {
namespace {

// Answers completion requests and builds the command that prints the shell scripts. Complete hands
// the words to completeWords, which looks up the command from all but the last word, lets
// flagTarget decide whether that last word is a flag's value, and parses the other arguments. The
// parse records used flags and positionals on the command itself, and the later steps read them
// from there. Flag values are tried first, then flag names, and either ends the request; otherwise
// subcommand names and the results of completeArgs are joined.
std::string directiveNames(int directive) {
  static constexpr std::pair<int, const char*> kNames[] = {
      {kCompError, "Error"},           {kCompNoSpace, "NoSpace"},
      {kCompNoFileComp, "NoFileComp"}, {kCompFilterFileExt, "FilterFileExt"},
      {kCompFilterDirs, "FilterDirs"}, {kCompKeepOrder, "KeepOrder"}};
  std::string out;
  for (const auto& [bit, name] : kNames) {
    if ((directive & bit) == 0) continue;
    if (!out.empty()) out += ", ";
    out += name;
  }
  // No known bit set, as with directive 0, is reported as "Default".
  return out.empty() ? "Default" : out;
}

bool isFlagWord(const std::string& s) {
  return (s.size() >= 3 && s[1] == '-') || (s.size() >= 2 && s[0] == '-' && s[1] != '-');
}

// A one-character name is looked up as a shorthand. The raw pointer stays valid after the local
// view is destroyed because the command's own sets share the flag.
Flag* findFlag(const Command& cmd, const std::string& name) {
  FlagSet all = cmd.AllFlags();
  if (name.size() == 1) return all.ShorthandLookup(name[0]);
  return all.Lookup(name);
}

// A null flag without an error means the word is completed as something other than a flag value.
struct FlagTarget {
  Flag* flag = nullptr;           // the flag whose value is being completed
  std::vector<std::string> args;  // the arguments without that flag's name
  std::string toComplete;         // the value typed so far
  base::Error error = {};         // a named flag the command lacks
};

// Decides whether the word under completion is a flag's value ("-o <TAB>", "--output=<TAB>").
FlagTarget flagTarget(const Command& cmd, const std::vector<std::string>& args,
                      const std::string& lastWord) {
  FlagTarget t{.args = args, .toComplete = lastWord};
  std::string name;
  bool withEqual = false;
  if (!lastWord.empty() && lastWord[0] == '-') {
    std::size_t eq = lastWord.find('=');
    if (eq == std::string::npos) return t;  // a flag name is being completed
    // "--output=js" has "=" at index 8, so the name is the 6 characters from index 2, "output". In
    // a shorthand group such as "-vo=x" the letter just before "=" takes the value, giving "o".
    name = lastWord.starts_with("--") ? lastWord.substr(2, eq - 2)
                                      : (eq >= 1 ? lastWord.substr(eq - 1, 1) : "");
    t.toComplete = lastWord.substr(eq + 1);
    withEqual = true;
  } else if (!args.empty() && isFlagWord(args.back()) &&
             args.back().find('=') == std::string::npos) {
    const std::string& previous = args.back();
    // "--output" gives "output", and "-vo" gives its last letter, "o".
    name = previous.starts_with("--") ? previous.substr(2) : previous.substr(previous.size() - 1);
    t.args.pop_back();
  }
  if (name.empty()) return t;
  t.flag = findFlag(cmd, name);
  if (t.flag == nullptr) {
    // The flag's name may have been popped above. Restoring the arguments lets the caller still
    // count it as a positional word when it follows "--".
    t.args = args;
    t.toComplete = lastWord;
    t.error = base::Error("subcommand '" + cmd.Name() + "' does not support flag '" + name + "'");
    return t;
  }
  // With "=" the value belongs to the flag even when the flag could stand alone, so only the
  // separate-word form is undone.
  if (!withEqual && !t.flag->noOptDefValue.empty()) {
    // A boolean flag takes no separate value: the word is a positional one.
    t.flag = nullptr;
    t.args = args;
  }
  return t;
}

void addFlagNames(const Flag& flag, const std::string& toComplete, Completions& out) {
  if (flag.hidden || !flag.deprecated.empty()) return;
  // Relies on the caller having parsed the typed arguments, which marks the flags already given.
  if (flag.changed) return;
  std::string longName = "--" + flag.name;
  // A typed "-" matches both spellings, while "--" matches only long names. The tab separates the
  // candidate from its description.
  if (longName.starts_with(toComplete)) out.candidates.push_back(longName + "\t" + flag.usage);
  std::string shortName = "-" + flag.shorthand;
  if (!flag.shorthand.empty() && shortName.starts_with(toComplete)) {
    out.candidates.push_back(shortName + "\t" + flag.usage);
  }
}

Completions fail(std::ostream& diag, const std::string& message) {
  diag << "Error: " << message << "\n";
  return {.candidates = {}, .directive = kCompError};
}

Completions completeWords(Command& root, const std::vector<std::string>& words,
                          std::ostream& diag) {
  std::string lastWord = words.empty() ? std::string() : words.back();
  // The last word is still being typed, so it takes no part in the lookup. An empty list is left
  // as it is.
  std::vector<std::string> typed(words.begin(), words.end() - (words.empty() ? 0 : 1));
  FindResult found = root.Find(typed);
  if (found.command == nullptr || found.error) {
    return fail(diag, "unable to find a command for the arguments typed");
  }
  Command& cmd = *found.command;
  FlagTarget target = flagTarget(cmd, found.args, lastWord);

  // After "--" every word is positional: no flag completion.
  std::vector<std::string> withEnd = target.args;
  // The added "--" shows whether one was already typed. For {"--", "a"} the first parse gives the
  // positionals "a" and "--", the second only "a"; 2 <= 1 is false, so flags are not completed.
  // Without an earlier "--" the counts are equal.
  withEnd.push_back("--");
  (void)cmd.ParseFlags(withEnd);
  std::size_t withEndCount = cmd.ParsedArgs().size();
  // This parse must come second, so that ParsedArgs ends up without the added marker.
  if (base::Error err = cmd.ParseFlags(target.args)) return fail(diag, err.Message());
  bool flagCompletion = withEndCount <= cmd.ParsedArgs().size();
  // After "--" a word that looks like a flag is only text, so an unknown name is not an error
  // there.
  if (target.error && flagCompletion) return fail(diag, target.error.Message());
  FlagSet all = cmd.AllFlags();
  if (all.Changed("help")) return {.candidates = {}, .directive = kCompNoFileComp};
  std::vector<std::string> positional = cmd.ParsedArgs();
  const std::string& toComplete = target.toComplete;

  if (target.flag != nullptr && flagCompletion) {
    if (!target.flag->completion) return {};
    return target.flag->completion(cmd, positional, toComplete);
  }
  Completions out;
  if (!toComplete.empty() && toComplete[0] == '-' && toComplete.find('=') == std::string::npos &&
      flagCompletion) {
    for (const Flag* flag : cmd.InheritedFlags().Sorted()) addFlagNames(*flag, toComplete, out);
    for (const Flag* flag : cmd.LocalFlags().Sorted()) addFlagNames(*flag, toComplete, out);
    out.directive = kCompNoFileComp;
    return out;
  }
  out.directive = kCompNoFileComp;
  bool localFlagUsed = false;
  // Only the command's own non-persistent flags are checked; once one is set, subcommand names are
  // no longer offered.
  for (const auto& flag : cmd.Flags().InOrder()) localFlagUsed = localFlagUsed || flag->changed;
  if (positional.empty() && !localFlagUsed) {
    for (Command* sub : cmd.Commands()) {
      // The help command is named explicitly because IsAvailableCommand rejects it.
      if ((sub->IsAvailableCommand() || sub == cmd.HelpCommand()) &&
          sub->Name().starts_with(toComplete)) {
        out.candidates.push_back(sub->Name() + "\t" + sub->shortHelp);
      }
    }
  }
  if (cmd.completeArgs) {
    Completions more = cmd.completeArgs(cmd, positional, toComplete);
    out.candidates.insert(out.candidates.end(), more.candidates.begin(), more.candidates.end());
    // The hook's directive replaces the default set above, so it also decides about file names.
    out.directive = more.directive;
  }
  return out;
}

Hook scriptRun(void (*generate)(const Command&, std::ostream&, bool)) {
  return [generate](Command& cmd, const std::vector<std::string>&) -> base::Error {
    auto noDesc = cmd.Flags().GetBool("no-descriptions");
    // The script is generated for the root, since it has to complete the whole program and not the
    // shell subcommand. Descriptions stay on unless the flag was read and is true.
    generate(*cmd.Root(), cmd.OutOrStdout(), !(noDesc && *noDesc));
    return {};
  };
}

}  // namespace

// The returned function owns the values. With "json" and "yaml", typing "j" yields "json", and an
// empty word yields both.
CompletionFunc FixedCompletions(std::vector<std::string> values, int directive) {
  return [values = std::move(values), directive](Command&, const std::vector<std::string>&,
                                                 std::string_view toComplete) {
    Completions out;
    out.directive = directive;
    for (const auto& v : values) {
      if (v.starts_with(toComplete)) out.candidates.push_back(v);
    }
    return out;
  };
}

Completions Complete(Command& root, const std::vector<std::string>& words, std::ostream& diag) {
  Completions out = completeWords(root, words, diag);
  diag << "Completion ended with directive: " << directiveNames(out.directive) << "\n";
  return out;
}

void Command::InitDefaultCompletionCmd() {
  if (completionCommand_ != nullptr) {
    // Keep it last among the children.
    Command* completion = completionCommand_;
    // RemoveCommand clears completionCommand_, so it is assigned again from AddCommand's result.
    completionCommand_ = AddCommand(RemoveCommand(completion));
    return;
  }
  bool hasOther = false;
  for (const Command* c : Children()) {
    // A command that already uses this name or alias takes precedence, and nothing is added.
    if (c->Name() == "completion" || c->HasAlias("completion")) return;
    if (c != helpCommand_) hasOther = true;
  }
  // Help alone does not count: a program without other commands gets no completion command.
  if (!hasOther) return;
  const std::string program = Name();
  auto completion = Command::New({
      .use = "completion",
      .shortHelp = "Generate the autocompletion script for the specified shell",
      .longHelp = "Generate the autocompletion script for " + program +
                  " for the specified shell.\nSee each sub-command's help for details on how to "
                  "use the generated script.\n",
      .hidden = completionOptions.hiddenDefaultCmd,
      .validateArgs = NoArgs(),
  });
  struct Shell {
    const char* name;
    std::string load;  // how a user loads the script into the current session
    void (*generate)(const Command&, std::ostream&, bool);
  };
  const Shell shells[] = {
      {"bash", "source <(" + program + " completion bash)", &GenBashCompletion},
      {"zsh", "source <(" + program + " completion zsh)", &GenZshCompletion},
      {"fish", program + " completion fish | source", &GenFishCompletion},
      {"powershell", program + " completion powershell | Out-String | Invoke-Expression",
       &GenPowerShellCompletion},
  };
  for (const Shell& shell : shells) {
    auto sub = Command::New({
        .use = shell.name,
        .shortHelp = std::string("Generate the autocompletion script for ") + shell.name,
        .longHelp = std::string("Generate the autocompletion script for the ") + shell.name +
                    " shell.\n\nTo load completions in your current shell session:\n\n\t" +
                    shell.load + "\n",
        .run = scriptRun(shell.generate),
        .validateArgs = NoArgs(),
        .completeArgs = FixedCompletions({}),
        .disableFlagsInUseLine = true,
    });
    // Defined on each shell command because scriptRun reads it from the executed command's own
    // flags.
    sub->Flags().Bool("no-descriptions", "", false, "disable completion descriptions");
    completion->AddCommand(std::move(sub));
  }
  completionCommand_ = AddCommand(std::move(completion));
}

}  // namespace cli
