/*
 * Runs complete command lines through a small command tree and checks which command was chosen,
 * which hooks ran and in what order, what the flags received, and the exact text on the output and
 * error streams. The tree records hook calls in its trace and the positional arguments in ranArgs.
 * Tests mostly build a new tree for each command line, so that flag values and trace entries of
 * one run cannot reach the next. Preparing the tree and finding a command are also tested without
 * a run.
 */
#include <gtest/gtest.h>

#include "test_tree.hpp"

namespace {

using clitest::Tree;
using Strings = std::vector<std::string>;

// Flags may stand before or after the command's name. In `-o json get` the word json belongs to -o
// and is not tried as a command; in `config -v7 view` the value is attached, so the next word is
// still a command name. After the command is found, a second `get` is plain text, as is everything
// after `--`.
TEST(Execute, SelectsCommandParsesFlagsAndPassesArguments) {
  struct Case {
    Strings args;
    std::string ran;  // the last hook trace entry
    Strings positional;
    std::string output;
    bool all;
    std::int32_t verbose;
  };
  const Case cases[] = {
      {{"get", "-o", "json", "x"}, "run:get", {"x"}, "json", false, 3},
      {{"-o", "json", "get"}, "run:get", {}, "json", false, 3},
      {{"g", "--all", "thing"}, "run:get", {"thing"}, "", true, 3},
      {{"--verbose", "5", "get"}, "run:get", {}, "", false, 5},
      {{"get", "--", "-o", "get"}, "run:get", {"-o", "get"}, "", false, 3},
      {{"get", "get"}, "run:get", {"get"}, "", false, 3},
      {{"get", "-ao", "yaml", "--verbose=-1"}, "run:get", {}, "yaml", true, -1},
      {{"config", "view", "-v", "7", "extra"}, "run:view", {"extra"}, "", false, 7},
      {{"config", "-v7", "view"}, "run:view", {}, "", false, 7},
      {{"a-very-long-hidden-command"}, "run:a-very-long-hidden-command", {}, "", false, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Tree t;
    // Comparing the message with an empty string, not just testing for an error, makes a failure
    // print what went wrong.
    ASSERT_EQ(t.Run(c.args).Message(), "");
    ASSERT_FALSE(t.trace.empty());
    // The run hook comes last, so the final entry identifies the command even though pre-run hooks
    // were recorded before it.
    EXPECT_EQ(t.trace.back(), c.ran);
    EXPECT_EQ(t.ranArgs, c.positional);
    EXPECT_EQ(t.output, c.output);
    EXPECT_EQ(t.all, c.all);
    EXPECT_EQ(t.verbose, c.verbose);
    EXPECT_EQ(t.err.str(), "");
  }
}

// A persistent hook applies to the commands below it, and the nearest one replaces those further
// up: once config has its own, the root's no longer runs for `config view`.
TEST(Execute, RunsNearestPersistentPreRunThenPreRunThenRun) {
  Tree t;
  ASSERT_FALSE(t.Run({"get"}));
  EXPECT_EQ(t.trace, (Strings{"persistent:get", "pre:get", "run:get"}));

  Tree u;
  // The hook is given the command being run, not the one that owns the hook, so the trace says
  // "view" and not "config".
  u.config->persistentPreRun = [&u](cli::Command& cmd, const Strings&) {
    u.trace.push_back("config-persistent:" + cmd.Name());
    return base::Error();
  };
  ASSERT_FALSE(u.Run({"config", "view"}));
  EXPECT_EQ(u.trace, (Strings{"config-persistent:view", "run:view"}));
}

TEST(Execute, HookErrorStopsAndPrintsErrorThenUsage) {
  Tree t;
  // This replaces the hook that records "pre:get", so the trace ends at the persistent hook;
  // "run:get" is absent because the error stops the run.
  t.get->preRun = [](cli::Command&, const Strings&) { return base::Error("boom"); };
  base::Error err = t.Run({"get"});
  EXPECT_EQ(err.Message(), "boom");
  EXPECT_EQ(t.trace, Strings{"persistent:get"});
  auto usage = t.get->UsageString();
  ASSERT_TRUE(usage);
  EXPECT_EQ(t.err.str(), "Error: boom\n" + *usage + "\n");
  EXPECT_EQ(t.out.str(), "");
}

// Silencing affects what is printed, not what is returned. Set on the root, the two switches also
// cover an error raised while parsing the flags of get.
TEST(Execute, SilenceFlagsSuppressUsageOrEverything) {
  Tree t;
  t.get->silenceUsage = true;
  t.get->run = [](cli::Command&, const Strings&) { return base::Error("failed"); };
  EXPECT_TRUE(t.Run({"get"}));
  EXPECT_EQ(t.err.str(), "Error: failed\n");

  Tree u;
  u.root->silenceErrors = true;
  u.root->silenceUsage = true;
  EXPECT_EQ(u.Run({"get", "--nope"}).Message(), "unknown flag: --nope");
  EXPECT_EQ(u.err.str(), "");
}

// An unknown command gets a pointer to --help, and a bad flag gets the usage text. Suggestions
// tolerate a missing letter and a difference in case. In `-v get get` the first get is taken as
// the value of -v and the second selects the command, so the failure is a number that does not
// parse.
TEST(Execute, ReportsBadInputWithExactText) {
  struct Case {
    Strings args;
    std::string firstErrLines;  // the error stream up to the usage text
    bool withUsage;
  };
  const Case cases[] = {
      {{"bogus"},
       "Error: unknown command \"bogus\" for \"app\"\nRun 'app --help' for usage.\n",
       false},
      {{"cnfig", "view"},
       "Error: unknown command \"cnfig\" for \"app\"\n\nDid you mean this?\n\tconfig\n\n"
       "Run 'app --help' for usage.\n",
       false},
      {{"GE"},
       "Error: unknown command \"GE\" for \"app\"\n\nDid you mean this?\n\tget\n\n"
       "Run 'app --help' for usage.\n",
       false},
      {{"config", "vie"},
       "Error: unknown command \"vie\" for \"app config\"\n\nDid you mean this?\n\tview\n\n"
       "Run 'app config --help' for usage.\n",
       false},
      {{"get", "--x"}, "Error: unknown flag: --x\n", true},
      {{"get", "-x"}, "Error: unknown shorthand flag: 'x' in -x\n", true},
      {{"get", "-o"}, "Error: flag needs an argument: 'o' in -o\n", true},
      {{"get", "--limit"}, "Error: flag needs an argument: --limit\n", true},
      {{"-v", "get", "get"},
       "Error: invalid argument \"get\" for \"-v, --verbose\" flag: parsing \"get\": invalid "
       "syntax\n",
       true},
      {{"get", "-v", "abc"},
       "Error: invalid argument \"abc\" for \"-v, --verbose\" flag: parsing \"abc\": invalid "
       "syntax\n",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Tree t;
    EXPECT_TRUE(t.Run(c.args));
    // All of these are rejected before the first hook.
    EXPECT_TRUE(t.trace.empty());
    const std::string err = t.err.str();
    ASSERT_TRUE(err.starts_with(c.firstErrLines)) << err;
    // Together with the prefix check this makes the comparison exact for the cases without usage:
    // nothing may follow the expected text.
    EXPECT_EQ(err.size() > c.firstErrLines.size(), c.withUsage);
    if (c.withUsage) {
      EXPECT_NE(err.find("\nUsage:\n  app get [name] [flags]\n"), std::string::npos);
    }
  }
}

// Both ways of asking must print the same text, but they differ in hooks: --help stops before any
// of them run.
TEST(Execute, HelpFlagAndHelpCommandPrintHelpOnOutput) {
  Tree a;
  ASSERT_FALSE(a.Run({"config", "view", "--help"}));
  Tree b;
  ASSERT_FALSE(b.Run({"help", "config", "view"}));
  EXPECT_EQ(a.out.str(),
            "Show settings\n\nUsage:\n  app config view [flags]\n\nFlags:\n"
            "  -h, --help   help for view\n\nGlobal Flags:\n"
            "  -v, --verbose int32   Log level (default 3)\n");
  EXPECT_EQ(b.out.str(), a.out.str());
  EXPECT_TRUE(a.trace.empty());
  // The help command is an ordinary command: the root's persistent pre-run hook runs for it.
  EXPECT_EQ(b.trace, Strings{"persistent:help"});
}

// A command's own flag named help is kept instead of the default one. Here it is a string that
// takes "x" as its value, so reading it as a switch fails, and the run ends before the hooks.
TEST(Execute, AHelpFlagOfAnotherTypeIsAnErrorAndRunsNothing) {
  Tree t;
  std::string help;
  t.view->Flags().StringVar(&help, "help", "", "", "Not a switch");
  EXPECT_EQ(t.Run({"config", "view", "--help", "x"}).Message(),
            "\"help\" flag declared as non-bool");
  EXPECT_TRUE(t.trace.empty());
}

// The arguments are set on the root and name get, so the command on which Execute is called has no
// say in what runs.
TEST(Execute, ACommandBelowTheRootRunsTheTreeFromItsRoot) {
  Tree t;
  t.root->SetArgs({"get", "x"});
  ASSERT_FALSE(t.view->Execute());
  EXPECT_EQ(t.trace.back(), "run:get");
  EXPECT_EQ(t.ranArgs, Strings{"x"});
}

// Covers both a group named on the command line and the root with no arguments. Only the start is
// compared, as the list of subcommands follows.
TEST(Execute, CommandWithoutRunHookPrintsHelp) {
  Tree t;
  ASSERT_FALSE(t.Run({"config"}));
  EXPECT_TRUE(t.out.str().starts_with("Manage settings\n\nUsage:\n  app config [command]\n"));
  Tree u;
  ASSERT_FALSE(u.Run({}));
  EXPECT_TRUE(u.out.str().starts_with("An example app\n\nUsage:\n  app [command]\n"));
}

// A wrong topic is not an error: the run succeeds and the message goes to the output stream,
// followed by the root's usage.
TEST(Execute, UnknownHelpTopicPrintsRootUsage) {
  Tree t;
  ASSERT_FALSE(t.Run({"help", "nothing"}));
  auto usage = t.root->UsageString();
  ASSERT_TRUE(usage);
  EXPECT_EQ(t.out.str(), "Unknown help topic [`nothing`]\n" + *usage);
}

// Preparing adds the help and completion commands and gives the nodes a help flag. It has to be
// repeatable, because each run prepares the tree again and must not add duplicates.
TEST(Prepare, AddsDefaultCommandsLastAndAHelpFlagToEveryNodeOnce) {
  Tree t;
  t.root->completionOptions.hiddenDefaultCmd = true;
  t.root->Prepare();
  Strings names;
  for (cli::Command* c : t.root->Children()) names.push_back(c->Name());
  EXPECT_EQ(names, (Strings{"get", "config", "a-very-long-hidden-command", "topic", "help",
                            "completion"}));
  EXPECT_EQ(t.root->HelpCommand()->use, "help [command]");
  EXPECT_FALSE(t.root->HelpCommand()->IsAvailableCommand());
  EXPECT_TRUE(t.root->Children().back()->hidden);
  for (cli::Command* c : {t.root.get(), t.get, t.view}) {
    const cli::Flag* help = c->Flags().Lookup("help");
    ASSERT_NE(help, nullptr) << c->Name();
    EXPECT_EQ(help->usage, "help for " + c->Name());
    EXPECT_TRUE(help->annotations.contains(std::string(cli::kDefaultHelpFlagAnnotation)));
  }
  // The children of the completion command, one for each shell.
  for (cli::Command* shell : t.root->Children().back()->Commands()) {
    EXPECT_EQ(shell->Flags().InOrder().size(), 2u);  // --no-descriptions and --help
    EXPECT_FALSE(shell->PersistentFlags().HasFlags());
  }

  // Running adds nothing more; a command attached later is prepared by the next run, and the
  // default commands stay last.
  ASSERT_FALSE(t.Run({"help"}));
  EXPECT_EQ(t.root->Children().size(), names.size());
  t.root->AddCommand(cli::Command::New({.use = "late", .run = t.get->run}));
  ASSERT_FALSE(t.Run({"late", "-h"}));
  EXPECT_NE(t.out.str().find("-h, --help   help for late\n"), std::string::npos) << t.out.str();
  EXPECT_EQ(t.root->Children().size(), names.size() + 1);
  // There were 6 children and now there are 7. The new one sits at index 6 - 2 = 4, where help
  // used to be, with help at 5 and completion at 6.
  EXPECT_EQ(t.root->Children()[names.size() - 2]->Name(), "late");
  EXPECT_EQ(t.root->Children().back()->Name(), "completion");
}

// Only get runs, yet config has its help flag too, so preparation is not limited to the chosen
// path. As view already uses -h for "hold", its help flag is added without a shorthand rather than
// clashing.
TEST(Prepare, ExecutePreparesTheWholeTreeAndAnOwnHShorthandStays) {
  Tree t;
  t.view->Flags().Bool("hold", "h", false, "Hold");
  ASSERT_FALSE(t.Run({"get"}));
  EXPECT_NE(t.config->Flags().Lookup("help"), nullptr);
  EXPECT_EQ(t.view->Flags().Lookup("help")->shorthand, "");
  EXPECT_EQ(t.view->Flags().ShorthandLookup('h')->name, "hold");
}

TEST(Execute, CompletionScriptCommandPrintsScript) {
  Tree t;
  ASSERT_FALSE(t.Run({"completion", "bash"}));
  // The space at the end of the searched text matters: it keeps `__completeNoDesc` from passing as
  // `__complete`.
  EXPECT_NE(t.out.str().find("__complete "), std::string::npos);
  Tree u;
  ASSERT_FALSE(u.Run({"completion", "zsh", "--no-descriptions"}));
  EXPECT_NE(u.out.str().find("__completeNoDesc "), std::string::npos);
  Tree v;
  EXPECT_EQ(v.Run({"completion", "nushell"}).Message(),
            "unknown command \"nushell\" for \"app completion\"");
}

// The notice goes to the output stream, not the error stream, and does not stop the command.
TEST(Execute, DeprecatedCommandWarnsAndRuns) {
  Tree t;
  t.get->deprecated = "use list instead";
  ASSERT_FALSE(t.Run({"get"}));
  EXPECT_EQ(t.out.str(), "Command \"get\" is deprecated, use list instead\n");
  EXPECT_EQ(t.trace.back(), "run:get");
}

// Positional arguments are checked before any hook, so the trace stays empty, without even the
// persistent entry.
TEST(Execute, ValidateArgsRejectsPositionals) {
  Tree t;
  t.view->validateArgs = cli::NoArgs();
  EXPECT_EQ(t.Run({"config", "view", "x"}).Message(),
            "unknown command \"x\" for \"app config view\"");
  EXPECT_TRUE(t.trace.empty());
}

// Find returns the deepest command it can match and the arguments left once the command names are
// taken out. In `-o config get` it must know that -o takes a value, or it would pick config. An
// unmatched word is an error at the root, but below it is just handed back: `config nothing` gives
// config with "nothing" left over. `--` ends the search.
TEST(Find, SkipsFlagValuesAndReportsPartialMatches) {
  Tree t;
  struct Case {
    Strings args;
    std::string path;
    Strings rest;
    bool error;
  };
  const Case cases[] = {
      {{}, "app", {}, false},
      {{"config", "view"}, "app config view", {}, false},
      {{"-o", "config", "get"}, "app get", {"-o", "config"}, false},
      {{"--output=x", "config"}, "app config", {"--output=x"}, false},
      {{"config", "nothing"}, "app config", {"nothing"}, false},
      {{"nothing"}, "app", {"nothing"}, true},
      {{"--", "get"}, "app", {"--", "get"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    cli::FindResult r = t.root->Find(c.args);
    // The command is set even when an error is reported; for `nothing` it is the root.
    ASSERT_NE(r.command, nullptr);
    EXPECT_EQ(r.command->CommandPath(), c.path);
    EXPECT_EQ(r.args, c.rest);
    EXPECT_EQ(static_cast<bool>(r.error), c.error);
  }
}

}  // namespace
