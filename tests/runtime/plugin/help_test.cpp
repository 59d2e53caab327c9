/*
 * Checks the help text printed for commands, mostly as whole strings so that padding and blank
 * lines count. helpPlugin builds the tree shared by several tests, and child picks commands out of
 * it. Environment variables tell the help code under which group and name a command was invoked
 * and which source path it was mapped from. Each test that prints help therefore clears them
 * through NoContext or sets them per case, and the objects must live until the text has been
 * produced.
 */
#include "runtime/plugin/help.hpp"

#include <gtest/gtest.h>

#include "plugin_test_support.hpp"
#include "runtime/plugin/invocation_context.hpp"
#include "support/temp_dir.hpp"

namespace runtime {
namespace {

using testing::makePlugin;
using testing::runnable;
using testing::testDescriptor;

// Styling off for the whole binary, before the colouriser first decides.
const bool kNoColor = [] { return setenv("ZARN_CLI_NO_COLOR", "1", 1) == 0; }();

// The plugin with `get` (flags -o, persistent -v, an alias and an example) and a `get` child
// `all`, plus `frob` with a long name.
std::unique_ptr<Plugin> helpPlugin() {
  auto get = runnable("get [name]", "Get namespaces");
  // The line breaks and tabs around the example must come out unchanged, after an indent of two
  // spaces.
  get->example = "\n\tzarn namespaces get\n\t";
  get->aliases = {"g"};
  get->Flags().String("output", "o", "", "Output format (yaml|json|table)");
  // Persistent, so get lists it among its own flags while its child all shows it under Global
  // Flags.
  get->PersistentFlags().Int32("verbose", "v", 3, "Number for the log level verbosity(0-9)");
  get->AddCommand(runnable("all", "All of them"));
  std::vector<std::unique_ptr<cli::Command>> commands;
  commands.push_back(std::move(get));
  return makePlugin(testDescriptor(), std::move(commands));
}

// Returns null if no child has that name; the tests dereference the result directly, so they ask
// only for commands that helpPlugin added.
cli::Command* child(cli::Command& parent, std::string_view name) {
  for (cli::Command* c : parent.Children()) {
    if (c->Name() == name) return c;
  }
  return nullptr;
}

// Keeps the variables unset for the test that holds it, so that values from the surrounding shell
// cannot change the expected paths.
struct NoContext {
  support::ScopedEnv group{cli_env::kInvokedGroup, std::nullopt};
  support::ScopedEnv command{cli_env::kInvokedCommand, std::nullopt};
  support::ScopedEnv mapped{cli_env::kCommandMappedFrom, std::nullopt};
};

TEST(PrintHelp, RootListsAvailableCommandsPaddedToHiddenSiblings) {
  ASSERT_TRUE(kNoColor);
  NoContext env;
  auto plugin = helpPlugin();
  plugin->Cmd->InitDefaultHelpFlag();
  // The name column is 13 wide plus a space, more than get needs: commands that are not listed
  // count towards the width too, and generate-docs has 13 letters.
  EXPECT_EQ(printHelp(*plugin->Cmd),
            "Usage:\n"
            "  zarn namespaces [command]\n"
            "\n"
            "Available Commands:\n"
            "  get           Get namespaces\n"
            "\n"
            "Flags:\n"
            "  -h, --help   help for namespaces\n"
            "\n"
            "Use \"zarn namespaces [command] --help\" for more information about a command.\n");
}

TEST(PrintHelp, RunnableCommandWithChildrenHasEverySection) {
  NoContext env;
  auto plugin = helpPlugin();
  cli::Command& get = *child(*plugin->Cmd, "get");
  // A command that can run and also has children gets two usage lines, one ending in [flags] and
  // one in [command]. The column for all is 11 wide although the name has three letters, so short
  // names are padded to a minimum.
  EXPECT_EQ(printHelp(get),
            "Usage:\n"
            "  zarn namespaces get [name] [flags]\n"
            "\n"
            "  zarn namespaces get [command]\n"
            "\n"
            "Aliases:\n"
            "  get, g\n"
            "\n"
            "Examples:\n"
            "  \n\tzarn namespaces get\n\t\n"
            "\n"
            "Available Commands:\n"
            "  all         All of them\n"
            "\n"
            "Flags:\n"
            "  -o, --output string   Output format (yaml|json|table)\n"
            "  -v, --verbose int32   Number for the log level verbosity(0-9) (default 3)\n"
            "\n"
            "Use \"zarn namespaces get [command] --help\" for more information about a command.\n");
  cli::Command& all = *child(get, "all");
  EXPECT_EQ(printHelp(all),
            "Usage:\n"
            "  zarn namespaces get all [flags]\n"
            "\n"
            "Global Flags:\n"
            "  -v, --verbose int32   Number for the log level verbosity(0-9) (default 3)\n");
}

TEST(PrintHelp, ListingSkipsHiddenDeprecatedAndHelpAndKeepsLongNames) {
  NoContext env;
  auto root = cli::Command::New({.use = "zarn"});
  auto* shown = root->AddCommand(runnable("a-very-long-command-name", "long"));
  // gone and secret get a run function so that only being deprecated or hidden keeps them out of
  // the listing. topic has none and so moves to the help topics.
  root->AddCommand(cli::Command::New({.use = "gone", .deprecated = "old", .run = shown->run}));
  root->AddCommand(cli::Command::New({.use = "secret", .hidden = true, .run = shown->run}));
  root->AddCommand(cli::Command::New({.use = "topic", .shortHelp = "A topic"}));
  root->InitDefaultHelpCmd();
  // A path that is just zarn still gets zarn put before it, hence the double word in usage and
  // footer. Topics are padded to the longest full path among the siblings: "zarn
  // a-very-long-command-name" has 29 letters, plus a space.
  EXPECT_EQ(printHelp(*root),
            "Usage:\n"
            "  zarn zarn [command]\n"
            "\n"
            "Available Commands:\n"
            "  a-very-long-command-name long\n"
            "\n"
            "Additional help topics:\n"
            "  zarn topic                    A topic\n"
            "\n"
            "Use \"zarn zarn [command] --help\" for more information about a command.\n");
}

TEST(PrintHelp, NeitherRunnableNorParentGetsHeadingOnly) {
  NoContext env;
  auto lone = cli::Command::New({.use = "lone"});
  // With nothing to run and no children neither usage line applies, and the footer has no
  // subcommand to point to.
  EXPECT_EQ(printHelp(*lone), "Usage:\n");
  EXPECT_EQ(formatHelpFooter(*lone), "");
}

TEST(AliasesWithMappedName, DisplayNameAnnotationComesFirst) {
  NoContext env;
  auto cmd = runnable("get");
  cmd->aliases = {"g", "gt"};
  EXPECT_EQ(aliasesWithMappedName(*cmd), "get, g, gt");
  // An annotation that is present but empty still replaces the name, which leaves the leading
  // comma.
  cmd->annotations = cli::Annotations{{std::string(cli::kCommandDisplayNameAnnotation), ""}};
  EXPECT_EQ(aliasesWithMappedName(*cmd), ", g, gt");
}

// Usage line, "[command]" line and footer of `all` (below get) and `get` for each context.
TEST(PrintHelp, FollowsTheInvocationContext) {
  struct Case {
    std::string name;
    std::optional<std::string> group, command, mapped;
    std::string getUsage, allUsage, footerPath, getAliases;
  };
  // With source get mapped, ns stands in for "namespaces get" and the names below it are kept: all
  // becomes "zarn ns all", or "zarn ops ns all" with a group. A command outside the source, or a
  // source that names nothing, shows only "zarn ns". Without a source, group and command have no
  // effect. The first alias becomes ns only where get itself is the source.
  const Case cases[] = {
      {"no context",
       {},
       {},
       {},
       "  zarn namespaces get [name] [flags]",
       "  zarn namespaces get all [flags]",
       "zarn namespaces get",
       "get, g"},
      {"group and command without mapped source",
       "ops",
       "ns",
       {},
       "  zarn namespaces get [name] [flags]",
       "  zarn namespaces get all [flags]",
       "zarn namespaces get",
       "get, g"},
      {"mapped source", "", "ns", "get", "  zarn ns [name]", "  zarn ns all", "zarn ns", "ns, g"},
      {"mapped with group", "ops", "ns", "get", "  zarn ops ns [name]", "  zarn ops ns all",
       "zarn ops ns", "ns, g"},
      {"outside the mapped source", "", "ns", "get all", "  zarn ns", "  zarn ns", "zarn ns",
       "get, g"},
      {"mapped path naming no command", "", "ns", "nothing", "  zarn ns", "  zarn ns", "zarn ns",
       "get, g"},
  };
  // One plugin serves all cases, so the help code has to read the environment on each call and not
  // keep an earlier answer.
  auto plugin = helpPlugin();
  cli::Command& get = *child(*plugin->Cmd, "get");
  cli::Command& all = *child(get, "all");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    support::ScopedEnv group(cli_env::kInvokedGroup, c.group);
    support::ScopedEnv command(cli_env::kInvokedCommand, c.command);
    support::ScopedEnv mapped(cli_env::kCommandMappedFrom, c.mapped);
    const std::string getHelp = printHelp(get);
    EXPECT_TRUE(
        getHelp.starts_with("Usage:\n" + c.getUsage + "\n\n  " + c.footerPath + " [command]\n"))
        << getHelp;
    EXPECT_NE(getHelp.find("Aliases:\n  " + c.getAliases + "\n"), std::string::npos) << getHelp;
    EXPECT_EQ(
        formatHelpFooter(get),
        "\nUse \"" + c.footerPath + " [command] --help\" for more information about a command.\n");
    EXPECT_TRUE(printHelp(all).starts_with("Usage:\n" + c.allUsage + "\n")) << printHelp(all);
  }
}

TEST(FormatHelpFooter, PathAlreadyStartingWithZarnIsNotDoubled) {
  auto doc = cli::Command::New({.use = "zarn"});
  auto* plugin = doc->AddCommand(cli::Command::New({.use = "namespaces"}));
  plugin->AddCommand(runnable("get"));
  {
    // Held in a block of its own, so that it is gone before the variables are set below.
    NoContext env;
    EXPECT_EQ(formatHelpFooter(*plugin),
              "\nUse \"zarn namespaces [command] --help\" for more information about a command.\n");
  }
  support::ScopedEnv command(cli_env::kInvokedCommand, "ns");
  support::ScopedEnv mapped(cli_env::kCommandMappedFrom, "namespaces");
  // In a tree whose root is already zarn the invoked name stands alone, unlike the "zarn ns" of
  // the cases above.
  EXPECT_EQ(formatHelpFooter(*plugin),
            "\nUse \"ns [command] --help\" for more information about a command.\n");
}

}  // namespace
}  // namespace runtime
