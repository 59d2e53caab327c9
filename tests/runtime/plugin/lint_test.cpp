/*
 * Runs the lint checks over small command trees and compares the findings, which are lists of
 * messages keyed by a command's use line. Some tests call the linter directly through a helper to
 * see the merged findings; others execute the `lint` command to see what is printed and whether it
 * fails. The trees mix accepted words with made-up ones, so a finding can be traced to one command
 * or flag.
 */
#include "runtime/plugin/lint.hpp"

#include <gtest/gtest.h>

#include "plugin_test_support.hpp"

namespace runtime::lint {
namespace {

using runtime::testing::makePlugin;
using runtime::testing::run;
using runtime::testing::runnable;
using runtime::testing::testDescriptor;

// Runs the checks on `plugin`'s tree and returns the merged findings.
Results lintFindings(Plugin& plugin) {
  // The linter is handed the `lint` command itself, yet its findings cover the root and the other
  // commands, so the command must already hang in the plugin's tree.
  cli::Command* lintCmd = nullptr;
  for (cli::Command* c : plugin.Cmd->Children()) {
    if (c->use == "lint") lintCmd = c;
  }
  EXPECT_NE(lintCmd, nullptr);
  auto runner = NewCommandLinter(*lintCmd);
  EXPECT_TRUE(runner.has_value());
  (*runner)->Run();
  return (*runner)->results();
}

// Gives a command whose name and flags all pass, with one local and one persistent flag so that
// both kinds are covered. Tests add bad flags to it, and a finding then comes from the addition.
std::unique_ptr<cli::Command> conformingGet() {
  auto get = runnable("get", "Get");
  get->Flags().String("output", "o", "", "format");
  get->PersistentFlags().Int32("verbose", "v", 3, "level");
  return get;
}

TEST(Lint, ConformingPluginPassesSilently) {
  std::vector<std::unique_ptr<cli::Command>> commands;
  commands.push_back(conformingGet());
  auto plugin = makePlugin(testDescriptor(), std::move(commands));
  // The surplus argument shows that `lint` accepts extra words without an error.
  auto result = run(*plugin, {"lint", "ignored"});
  EXPECT_TRUE(result.error.Ok()) << result.error.Message();
  EXPECT_EQ(result.out + result.err, "");
}

TEST(Lint, ReportsTermsAndFlagsUnderTheRightKeys) {
  auto descriptor = testDescriptor();
  descriptor->Name = "zz";
  auto get = conformingGet();
  get->Flags().String("colour", "", "", "bad");
  // The key alone exempts the flag; its list of values is empty.
  get->Flags().String("quiet-too", "", "", "exempt").annotations["no-lint"] = {};
  // Has the same use line as the top-level command below, so the findings of both meet under one
  // key. The expected list puts x1 to x3 of the shallower command before a1, although `get` was
  // added first.
  cli::Command* frob = get->AddCommand(runnable("frobnicate [flags]"));  // grandchild: not a term
  frob->Flags().String("a1", "", "", "bad");
  auto frobnicate = runnable("frobnicate [flags]");
  frobnicate->Flags().String("x1", "", "", "");
  frobnicate->Flags().String("x2", "", "", "");
  frobnicate->Flags().String("x3", "", "", "");
  auto flagless = runnable("list");  // no flags: nothing below it is examined
  flagless->AddCommand(runnable("deep"))->Flags().String("hidden-bad", "", "", "");
  std::vector<std::unique_ptr<cli::Command>> commands;
  commands.push_back(std::move(get));
  commands.push_back(std::move(frobnicate));
  commands.push_back(std::move(flagless));
  auto plugin = makePlugin(descriptor, std::move(commands));
  cli::Flag& globalBad = plugin->Cmd->PersistentFlags().String("colour", "", "", "bad");
  globalBad.annotations["no-lint"] = {"yes"};  // persistent flags are checked regardless
  plugin->Cmd->PersistentFlags().Bool("verbosity", "", false, "fine");
  // As a run sees the tree: the framework's help flag on every node (not the plugin's word, and
  // not a reason to descend into `list`).
  plugin->Cmd->Prepare();

  // Keys are whole use lines, while the messages carry just the first word: key "frobnicate
  // [flags]", term "frobnicate". The root's persistent flag is reported as global under "zz"; the
  // local `colour` of `get` has its own entry.
  const Results want = {
      {"zz",
       {"unknown top-level term zz, expected standard noun",
        "unknown subcommand term frobnicate, expected standard term",
        "unexpected global flag colour, expected standard flag"}},
      {"get", {"unexpected flag colour, expected standard flag"}},
      {"frobnicate [flags]",
       {"unexpected flag x1, expected standard flag", "unexpected flag x2, expected standard flag",
        "unexpected flag x3, expected standard flag",
        "unexpected flag a1, expected standard flag"}},
  };
  EXPECT_EQ(lintFindings(*plugin), want);
}

TEST(Lint, NoLintOnRootSkipsTermsButNotFlags) {
  auto descriptor = testDescriptor();
  descriptor->Name = "zz";
  auto plugin = makePlugin(descriptor);
  plugin->Cmd->annotations->emplace("no-lint", "");
  // A local flag of the root, so the message says "flag" and not "global flag" as it does for a
  // persistent one.
  plugin->Cmd->Flags().String("colour", "", "", "bad");
  const Results want = {{"zz", {"unexpected flag colour, expected standard flag"}}};
  EXPECT_EQ(lintFindings(*plugin), want);
}

TEST(Lint, FindingsPrintATableThenSeparatorAndFail) {
  auto descriptor = testDescriptor();
  descriptor->Name = "zz";
  auto plugin = makePlugin(descriptor);
  ::testing::internal::CaptureStdout();
  // The table goes to the command's output stream, which run() collects, but the separator goes to
  // the process's own stdout. Two captures are therefore needed, and the exact match on "---" also
  // shows that no table text lands there.
  auto result = run(*plugin, {"lint"});
  const std::string processOut = ::testing::internal::GetCapturedStdout();
  EXPECT_FALSE(result.error.Ok());
  EXPECT_NE(result.out.find("COMMAND"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("LINT"), std::string::npos);
  EXPECT_NE(result.out.find("unknown top-level term zz, expected standard noun"),
            std::string::npos);
  EXPECT_EQ(processOut, "---\n");
  // The error is reported, the usage text is not.
  EXPECT_EQ(result.err, "Error: " + result.error.Message() + "\n");
}

TEST(Lint, EmptyUseLineDoesNotBreakTheChecks) {
  auto plugin = makePlugin(testDescriptor());
  // A use line of two blanks has no first word, so the message holds an empty term, while the key
  // keeps the blanks untrimmed.
  plugin->Cmd->AddCommand(cli::Command::New({.use = "  "}))->Flags().String("zz", "", "", "");
  const Results found = lintFindings(*plugin);
  EXPECT_EQ(found.at("namespaces"),
            std::vector<std::string>{"unknown subcommand term , expected standard term"});
  EXPECT_EQ(found.at("  "), std::vector<std::string>{"unexpected flag zz, expected standard flag"});
}

}  // namespace
}  // namespace runtime::lint
