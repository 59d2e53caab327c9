/*
 * Builds plugins from a descriptor and checks the resulting command tree, then executes them
 * in-process and checks errors, output and annotations. The descriptor is shared between test and
 * plugin, so several tests change it after the build to tell values copied at build time from
 * those read at run time. Others change the tree between building and executing, because target
 * annotations are spread during Execute.
 */
#include "runtime/plugin/plugin.hpp"

#include <gtest/gtest.h>

#include "plugin_test_support.hpp"

namespace runtime {
namespace {

using testing::makePlugin;
using testing::run;
using testing::runnable;
using testing::testDescriptor;

TEST(NewPlugin, InvalidDescriptorIsWrapped) {
  // A default descriptor breaks several rules at once, and the problems are gathered into one
  // message instead of stopping at the first. The empty version counts twice: as empty and as not
  // a semantic version.
  auto plugin = NewPlugin(std::make_shared<PluginDescriptor>());
  ASSERT_FALSE(plugin);
  EXPECT_EQ(plugin.error().Message(),
            "invalid PluginDescriptor specified: plugin name cannot be empty; "
            "plugin \"\": version cannot be empty; "
            "plugin \"\": version \"\" is not a valid semantic version; "
            "plugin \"\": description cannot be empty; plugin \"\": group cannot be empty");
}

TEST(NewPlugin, BuildsRootWithHiddenStandardCommandsInOrder) {
  auto descriptor = testDescriptor();
  auto plugin = makePlugin(descriptor);
  ASSERT_TRUE(plugin);
  const cli::Command& root = *plugin->Cmd;
  EXPECT_EQ(root.use, "namespaces");
  EXPECT_EQ(root.shortHelp, "discover");
  EXPECT_EQ(root.usageTemplate, "{{ printHelp . }}");
  EXPECT_TRUE(root.disableAutoGenTag);
  EXPECT_TRUE(root.completionOptions.hiddenDefaultCmd);
  EXPECT_EQ(root.CommandPath(), "namespaces");
  std::vector<std::string> uses;
  for (const cli::Command* child : root.Children()) {
    uses.push_back(child->use);
    // The standard commands can be run but count as unavailable, which keeps them apart from the
    // plugin's own commands.
    EXPECT_FALSE(child->IsAvailableCommand()) << child->use;
    EXPECT_NE(child->Flags().Lookup("help"), nullptr) << child->use;
  }
  // The framework's help and completion commands and help flags are there once it is built.
  EXPECT_EQ(uses, (std::vector<std::string>{"describe", "version", "info", "lint", "generate-docs",
                                            "post-install", "help [command]", "completion"}));
  // Positions 6 and 7 follow from the list above: six standard commands come first, then help and
  // completion. A new standard command would shift both.
  EXPECT_EQ(root.HelpCommand(), root.Children()[6]);
  EXPECT_TRUE(root.Children()[7]->hidden);
  EXPECT_EQ(root.Flags().Lookup("help")->usage, "help for namespaces");
  // The test descriptor sets no hook, so NewPlugin has written into the caller's own object.
  ASSERT_TRUE(descriptor->PostInstallHook);  // the default was filled in
}

TEST(GetPluginInvokedAs, LastPluginLevelEntryWins) {
  struct Case {
    std::string name;
    std::vector<CommandMapEntry> map;
    std::string want;
  };
  // An entry with an empty source path stands for the whole plugin. In the third case "a" is
  // replaced by "b x", and the "get" entry between them is passed over. In the fourth, the wholly
  // empty entry is the last such one, so its empty destination wins over "a".
  const Case cases[] = {
      {"no map", {}, "namespaces"},
      {"only command-level entries",
       {{.SourceCommandPath = "get", .DestinationCommandPath = "x"}},
       "namespaces"},
      {"last empty source wins",
       {{.DestinationCommandPath = "a"},
        {.SourceCommandPath = "get", .DestinationCommandPath = "z"},
        {.DestinationCommandPath = "b x"}},
       "b x"},
      {"empty destination", {{.DestinationCommandPath = "a"}, {}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto descriptor = testDescriptor();
    descriptor->CommandMap = c.map;
    EXPECT_EQ(getPluginInvokedAs(*descriptor), c.want);
    auto plugin = makePlugin(descriptor);
    ASSERT_TRUE(plugin);
    // The mapping changes the displayed path; the root's use line still holds the descriptor's
    // name.
    EXPECT_EQ(plugin->Cmd->CommandPath(), c.want);
    EXPECT_EQ(plugin->Cmd->use, "namespaces");
  }
}

TEST(PrintHelp, EmptyDisplayNameFallsBackToZarnAlone) {
  auto descriptor = testDescriptor();
  // One wholly empty entry maps the plugin to an empty name, so the help must show "zarn" with
  // neither a plugin name nor a doubled space after it.
  descriptor->CommandMap = {{}};
  std::vector<std::unique_ptr<cli::Command>> commands;
  commands.push_back(runnable("get", "Get"));
  auto plugin = makePlugin(descriptor, std::move(commands));
  ASSERT_TRUE(plugin);
  auto help = run(*plugin, {"--help"});
  EXPECT_NE(help.out.find("Usage:\n  zarn [command]\n"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("Use \"zarn [command] --help\""), std::string::npos) << help.out;
}

TEST(Execute, TargetAnnotationIsInheritedDownTheTree) {
  // A(target=k) > B > C(target=m) > D, plus E with other annotations under A and F under a
  // parent without a table.
  auto a = runnable("a");
  a->annotations = cli::Annotations{{"target", "k"}};
  auto b = runnable("b");
  auto c = runnable("c");
  c->annotations = cli::Annotations{{"target", "m"}};
  // Subtrees are put together from the bottom up because AddCommand takes ownership. The returned
  // raw pointers stay valid, since moving a unique_ptr does not move the command it owns, and the
  // plugin keeps the tree alive until the test ends.
  cli::Command* d = c->AddCommand(runnable("d"));
  cli::Command* cPtr = b->AddCommand(std::move(c));
  cli::Command* bPtr = a->AddCommand(std::move(b));
  auto e = runnable("e");
  e->annotations = cli::Annotations{{"x", "y"}};
  cli::Command* ePtr = a->AddCommand(std::move(e));
  auto other = runnable("other");
  cli::Command* f = other->AddCommand(runnable("f"));

  std::vector<std::unique_ptr<cli::Command>> commands;
  commands.push_back(std::move(a));
  commands.push_back(std::move(other));
  auto plugin = makePlugin(testDescriptor(), std::move(commands));
  ASSERT_TRUE(plugin);
  // Run for its side effect: the checks below read the annotation tables as Execute leaves them.
  // Which command runs does not matter, as `version` lies outside the branches being checked.
  EXPECT_TRUE(run(*plugin, {"version"}).error.Ok());

  // The nearest target above wins: B had no table and gets "k", C keeps its own "m", and D takes
  // "m" from C and not "k" from A. E keeps its other entry beside the inherited one.
  EXPECT_EQ(bPtr->annotations, (cli::Annotations{{"target", "k"}}));
  EXPECT_EQ(cPtr->annotations->at("target"), "m");
  EXPECT_EQ(d->annotations->at("target"), "m");
  EXPECT_EQ(ePtr->annotations, (cli::Annotations{{"target", "k"}, {"x", "y"}}));
  // With no target above it, F is not even given an empty table, and nothing flows upwards to the
  // root.
  EXPECT_FALSE(f->annotations.has_value());
  EXPECT_FALSE(plugin->Cmd->annotations->contains("target"));
}

TEST(Execute, RootTargetReachesCommandsAddedAfterNewPlugin) {
  auto descriptor = testDescriptor();
  auto plugin = makePlugin(descriptor);
  ASSERT_TRUE(plugin);
  // Set after the build but before the run, so the value can reach the children only if it is
  // spread at execution time.
  plugin->Cmd->annotations->emplace("target", "kubernetes");
  std::vector<std::unique_ptr<cli::Command>> commands;
  commands.push_back(runnable("get"));
  plugin->AddCommands(std::move(commands));
  // The list is taken before the run so that it holds the standard commands and `get`, but not
  // what the framework adds later.
  const std::vector<cli::Command*> children = plugin->Cmd->Children();
  EXPECT_TRUE(run(*plugin, {"get"}).error.Ok());
  // The framework's own help and completion commands are added during Execute, afterwards.
  for (const cli::Command* child : children) {
    ASSERT_TRUE(child->annotations) << child->use;
    EXPECT_EQ(child->annotations->at("target"), "kubernetes") << child->use;
  }
}

TEST(StandardCommands, DescribeAndVersionPrintTheValuesTakenAtBuild) {
  auto descriptor = testDescriptor();
  auto plugin = makePlugin(descriptor);
  ASSERT_TRUE(plugin);
  // The plugin shares this object, so the old texts printed below show that description and
  // version were copied during the build.
  descriptor->Description = "changed later";
  descriptor->Version = "v9.9.9";
  auto describe = run(*plugin, {"describe", "extra", "args"});
  EXPECT_TRUE(describe.error.Ok());
  EXPECT_EQ(describe.out, "discover\n");
  auto version = run(*plugin, {"version"});
  EXPECT_EQ(version.out, "v1.2.3\n");
}

TEST(StandardCommands, PostInstallRunsTheHookSeenWhenItRuns) {
  auto descriptor = testDescriptor();
  auto plugin = makePlugin(descriptor);
  ASSERT_TRUE(plugin);
  // The descriptor came without a hook, so this runs the default one, which succeeds and prints
  // nothing.
  auto quiet = run(*plugin, {"post-install"});
  EXPECT_TRUE(quiet.error.Ok());
  EXPECT_EQ(quiet.out + quiet.err, "");

  // Replaced after the build, yet the next run calls it: unlike the description, the hook is
  // looked up in the shared descriptor when the command runs.
  descriptor->PostInstallHook = [] { return base::Error("hook broke"); };
  auto failed = run(*plugin, {"post-install"});
  EXPECT_EQ(failed.error.Message(), "hook broke");
  EXPECT_EQ(failed.err, "Error: hook broke\n");  // no usage text
}

TEST(StandardCommands, InfoFillsTheCommandMapFromSourceCommands) {
  auto descriptor = testDescriptor();
  // The source path is looked up in the command tree. The first entry takes description and
  // aliases from `get`, the second keeps its own description and takes just the aliases, and the
  // third matches no command and stays as it is.
  descriptor->CommandMap = {
      {.SourceCommandPath = "get", .DestinationCommandPath = "ns"},
      {.SourceCommandPath = "get", .DestinationCommandPath = "x", .Description = "kept"},
      {.SourceCommandPath = "nothing here", .DestinationCommandPath = "y"},
  };
  auto get = runnable("get", "Get them");
  get->aliases = {"g"};
  std::vector<std::unique_ptr<cli::Command>> commands;
  commands.push_back(std::move(get));
  auto plugin = makePlugin(descriptor, std::move(commands));
  ASSERT_TRUE(plugin);
  auto info = run(*plugin, {"info"});
  ASSERT_TRUE(info.error.Ok()) << info.error.Message();
  EXPECT_NE(
      info.out.find(
          R"("commandMap":[)"
          R"({"srcPath":"get","dstPath":"ns","overrides":"","description":"Get them","aliases":["g"]},)"
          R"({"srcPath":"get","dstPath":"x","overrides":"","description":"kept","aliases":["g"]},)"
          R"({"srcPath":"nothing here","dstPath":"y","overrides":"","description":""}])"),
      std::string::npos)
      << info.out;
  // The looked-up text is stored in the caller's descriptor, not in a copy made for printing.
  EXPECT_EQ(descriptor->CommandMap[0].Description, "Get them");  // changed in place
  // The JSON is printed as a single line with one newline.
  EXPECT_EQ(std::count(info.out.begin(), info.out.end(), '\n'), 1);
}

}  // namespace
}  // namespace runtime
