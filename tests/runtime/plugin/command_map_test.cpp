/*
 * Checks how a plugin's commands are found by path, copied, and placed elsewhere in a command tree
 * for documentation. The first tests build small trees by hand and call the lookup, copy and
 * mapping steps one at a time. generateDocs then drives a plugin's generate-docs command with a
 * given map, and its callers judge the result by the files written. The last tests cover the
 * filling of map entries from the commands they name, and the names left between a mapped source
 * and a command below it.
 */
#include "runtime/plugin/command_map.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "plugin_test_support.hpp"
#include "support/temp_dir.hpp"

namespace runtime {
namespace {

using testing::makePlugin;
using testing::run;
using testing::runnable;
using testing::testDescriptor;

// Collects whole use lines, arguments included, so a help command shows up as "help [command]" in
// the expected lists.
std::vector<std::string> names(const std::vector<cli::Command*>& commands) {
  std::vector<std::string> out;
  for (const cli::Command* c : commands) out.push_back(c->use);
  return out;
}

// The result pairs a command with its parent. If only the last name is missing the parent is still
// reported, which is the node a new leaf would hang from; if an earlier name fails, both are null.
TEST(FindSubCommandByHierarchy, ResolvesByNameWithParentOfMissingLeaf) {
  auto root = cli::Command::New({.use = "root"});
  cli::Command* a = root->AddCommand(runnable("a [x]"));
  cli::Command* b = a->AddCommand(runnable("b"));
  a->aliases = {"alias"};

  // An empty path resolves to the starting command itself, with no parent.
  auto self = findSubCommandByHierarchy(*root, {}, matchOnCommandName);
  EXPECT_EQ(self.command, root.get());
  EXPECT_EQ(self.parent, nullptr);
  auto found = findSubCommandByHierarchy(*root, {"a", "b"}, matchOnCommandName);
  EXPECT_EQ(found.command, b);
  EXPECT_EQ(found.parent, a);
  auto missingLeaf = findSubCommandByHierarchy(*root, {"a", "zz"}, matchOnCommandName);
  EXPECT_EQ(missingLeaf.command, nullptr);
  EXPECT_EQ(missingLeaf.parent, a);
  auto missingInner = findSubCommandByHierarchy(*root, {"zz", "b"}, matchOnCommandName);
  EXPECT_EQ(missingInner.command, nullptr);
  EXPECT_EQ(missingInner.parent, nullptr);
  // matchOnCommandName looks at names only, so the alias set above does not resolve.
  EXPECT_EQ(findSubCommandByHierarchy(*root, {"alias"}, matchOnCommandName).command, nullptr);
}

TEST(DeepCopy, CopiesSubtreeAndHelpCommandLeavingSourceAlone) {
  auto root = cli::Command::New({.use = "root"});
  cli::Command* a = root->AddCommand(runnable("a"));
  a->AddCommand(runnable("b"));
  a->Flags().String("flag", "", "", "a flag");
  // The help command has to exist before the copy is made, because the checks below want the copy
  // to own a separate one whose parent is the new root.
  root->InitDefaultHelpCmd();
  auto copy = deepCopy(*root);
  EXPECT_EQ(names(copy->Children()), names(root->Children()));
  EXPECT_EQ(names(root->Children()), (std::vector<std::string>{"a", "help [command]"}));
  ASSERT_NE(copy->HelpCommand(), nullptr);
  EXPECT_EQ(copy->HelpCommand()->Parent(), copy.get());
  EXPECT_EQ(root->HelpCommand()->Parent(), root.get());
  cli::Command* aCopy = copy->Children()[0];
  EXPECT_NE(aCopy, a);
  EXPECT_EQ(names(aCopy->Children()), (std::vector<std::string>{"b"}));
  // Both commands return the same flag object, so a value set through the copy is seen by the
  // source as well.
  EXPECT_EQ(aCopy->Flags().Lookup("flag"), a->Flags().Lookup("flag"));  // shared flag set
  EXPECT_EQ(a->Parent(), root.get());
}

TEST(MapCommand, PlacesCopiesAtDestinations) {
  auto doc = cli::Command::New({.use = "zarn"});
  doc->AddCommand(cli::Command::New({.use = "taken"}));
  auto source = runnable("get [name]", "source help");
  source->aliases = {"g"};
  // Hidden on the source, so that the check below shows a placed copy made visible.
  source->hidden = true;

  // The two spaces in the path must not count as an empty name between them: it resolves as ops,
  // then list.
  const CommandMapEntry withAliases{
      .DestinationCommandPath = "ops  list", .Description = "mapped help", .Aliases = {"a", "b"}};
  // Each call gets its own deep copy, which leaves source usable for the next mapping.
  mapCommand(*doc, deepCopy(*source), &withAliases);
  auto placed = findSubCommandByHierarchy(*doc, {"ops", "list"}, matchOnCommandName).command;
  ASSERT_NE(placed, nullptr);
  // The last path word replaces the whole use line, so "get [name]" loses its argument part too.
  EXPECT_EQ(placed->use, "list");
  EXPECT_FALSE(placed->hidden);
  EXPECT_EQ(placed->shortHelp, "mapped help");
  // Aliases given by the entry replace the source's g, and the new name is put in front of them.
  EXPECT_EQ(placed->aliases, (std::vector<std::string>{"list", "a", "b"}));
  // No ops command existed, so mapping created one on the way, as a grouping node that cannot be
  // run and has no help text.
  const cli::Command* ops = placed->Parent();
  EXPECT_FALSE(ops->Runnable());
  EXPECT_EQ(ops->shortHelp, "");

  // An entry without description and aliases keeps those of the source, and here the new name is
  // not added to the aliases.
  const CommandMapEntry plain{.DestinationCommandPath = "plain"};
  mapCommand(*doc, deepCopy(*source), &plain);
  auto kept = findSubCommandByHierarchy(*doc, {"plain"}, matchOnCommandName).command;
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->aliases, (std::vector<std::string>{"g"}));
  EXPECT_EQ(kept->shortHelp, "source help");

  // None of the next mappings may add a child to doc: the destination is taken, the path is empty,
  // the entry is null, or the tree passed in is a command below the root.
  const std::size_t before = doc->Children().size();
  const CommandMapEntry existing{.DestinationCommandPath = "taken"};
  mapCommand(*doc, deepCopy(*source), &existing);
  const CommandMapEntry empty{.DestinationCommandPath = ""};
  mapCommand(*doc, deepCopy(*source), &empty);
  mapCommand(*doc, deepCopy(*source), nullptr);
  const CommandMapEntry unreachable{.DestinationCommandPath = "nowhere"};
  mapCommand(*doc->Children()[0], deepCopy(*source), &unreachable);  // under `taken`
  EXPECT_EQ(doc->Children().size(), before);
  EXPECT_EQ(findSubCommandByHierarchy(*doc, {"taken"}, matchOnCommandName).command->use, "taken");
}

// Runs generate-docs for a plugin with `get` and `map`, returning the documents written.
std::vector<std::string> generateDocs(const std::vector<CommandMapEntry>& map,
                                      const support::TempDir& dir,
                                      std::shared_ptr<PluginDescriptor>* keep = nullptr) {
  auto descriptor = testDescriptor();
  descriptor->CommandMap = map;
  std::vector<std::unique_ptr<cli::Command>> commands;
  commands.push_back(runnable("get", "Get namespaces"));
  auto plugin = makePlugin(descriptor, std::move(commands));
  const std::size_t before = plugin->Cmd->Children().size();
  auto result = run(*plugin, {"generate-docs", "-d", dir.Path().string()});
  EXPECT_TRUE(result.error.Ok()) << result.error.Message();
  // The plugin's own tree is left as it was.
  EXPECT_EQ(plugin->Cmd->Parent(), nullptr);
  EXPECT_FALSE(plugin->Cmd->hidden);
  EXPECT_EQ(plugin->Cmd->Children().size(), before);
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
    files.push_back(e.path().filename().string());
  }
  // directory_iterator promises no order, so the names are sorted before they are compared with a
  // fixed list.
  std::sort(files.begin(), files.end());
  // Hands the descriptor back, so that a test can look at the map after the run.
  if (keep) *keep = descriptor;
  return files;
}

TEST(RebuildZarnCommandTree, DocumentsMappedCommandsAtTheirDestinations) {
  support::TempDir dir;
  std::shared_ptr<PluginDescriptor> descriptor;
  // An empty source path stands for the plugin's root command. It is documented as ns-plugin
  // together with its child get; get then appears a second time as operations ns, with a page for
  // the operations node created in between. The entry whose source names no command yields no
  // ghost page.
  auto files = generateDocs(
      {{.SourceCommandPath = "", .DestinationCommandPath = "ns-plugin"},
       {.SourceCommandPath = "get", .DestinationCommandPath = "operations ns", .Aliases = {"n"}},
       {.SourceCommandPath = "nothing", .DestinationCommandPath = "ghost"}},
      dir, &descriptor);
  EXPECT_EQ(files,
            (std::vector<std::string>{"zarn.md", "zarn_ns-plugin.md", "zarn_ns-plugin_get.md",
                                      "zarn_operations.md", "zarn_operations_ns.md"}));
  // The descriptor's map is left in its order.
  EXPECT_EQ(descriptor->CommandMap[0].SourceCommandPath, "");
  // The map is written in ascending order of source path, so sorting it in place from high to low
  // would swap its first and last entries.
  EXPECT_EQ(descriptor->CommandMap[2].SourceCommandPath, "nothing");
  const std::string ns = support::ReadAll(dir / "zarn_operations_ns.md");
  EXPECT_TRUE(ns.starts_with("## zarn operations ns\n\nGet namespaces\n")) << ns;
  EXPECT_NE(ns.find("* [zarn operations](zarn_operations.md)\t - "), std::string::npos) << ns;
  EXPECT_EQ(ns.find("Auto generated"), std::string::npos);
}

// Since mapCommand leaves a taken destination alone, get can win over the empty source only by
// being placed first, although it comes second in the map.
TEST(RebuildZarnCommandTree, HigherSourcePathWinsASharedDestination) {
  support::TempDir dir;
  auto files = generateDocs({{.SourceCommandPath = "", .DestinationCommandPath = "same"},
                             {.SourceCommandPath = "get", .DestinationCommandPath = "same"}},
                            dir);
  EXPECT_EQ(files, (std::vector<std::string>{"zarn.md", "zarn_same.md"}));
  EXPECT_NE(support::ReadAll(dir / "zarn_same.md").find("Get namespaces"), std::string::npos);
}

// With an empty map the plugin keeps its own name, and the page of its child links back to it.
TEST(RebuildZarnCommandTree, WithoutMapDocumentsThePluginOnly) {
  support::TempDir dir;
  auto files = generateDocs({}, dir);
  EXPECT_EQ(files,
            (std::vector<std::string>{"zarn.md", "zarn_namespaces.md", "zarn_namespaces_get.md"}));
  const std::string get = support::ReadAll(dir / "zarn_namespaces_get.md");
  EXPECT_NE(get.find("* [zarn namespaces](zarn_namespaces.md)\t - discover\n"), std::string::npos)
      << get;
}

// A path that exists but is no directory gives the bare message, while a failed stat adds its
// reason after a colon. Both spellings of the flag are used, and the message names the long one
// each time.
TEST(GenerateDocs, DirectoryProblemsWriteNothing) {
  support::TempDir dir;
  const auto file = dir.Write("file.md", "x");
  const std::string prefix = "error reading docs output directory '";
  const std::string tail =
      "', make sure directory exists or provide docs output directory as input value to "
      "'--docs-dir' flag";
  auto plugin = makePlugin(testDescriptor());
  auto notDir = run(*plugin, {"generate-docs", "--docs-dir", file.string()});
  EXPECT_EQ(notDir.error.Message(), prefix + file.string() + tail);
  const std::string missing = (dir / "missing").string();
  auto absent = run(*plugin, {"generate-docs", "-d", missing});
  EXPECT_EQ(absent.error.Message(),
            prefix + missing + tail + ": stat " + missing + ": No such file or directory");
  // The same error also reaches the error stream, followed by the usage text.
  EXPECT_TRUE(absent.err.starts_with("Error: " + absent.error.Message() + "\nUsage:\n"));
  EXPECT_FALSE(std::filesystem::exists(dir / "zarn.md"));
}

TEST(UpdateCommandLevelMapEntries, FillsOnlyEmptyFieldsOfResolvableEntries) {
  auto root = cli::Command::New({.use = "namespaces"});
  auto get = runnable("get", "Get help");
  get->aliases = {"g"};
  get->AddCommand(runnable("all", "All help"));
  root->AddCommand(std::move(get));
  cli::Command* info = root->AddCommand(runnable("info"));
  PluginDescriptor d;
  d.CommandMap = {{.SourceCommandPath = "get all"},
                  {.SourceCommandPath = "g", .Description = "mine", .Aliases = {"x"}},
                  {.SourceCommandPath = ""},
                  {.SourceCommandPath = "nope"},
                  {.SourceCommandPath = "get nope"}};
  // The call is given info, a sibling of get, so "get all" can be found only by searching from the
  // root of the tree that info belongs to.
  updateCommandLevelMapEntries(*info, &d);
  EXPECT_EQ(d.CommandMap[0].Description, "All help");
  EXPECT_EQ(d.CommandMap[1].Description, "mine");
  EXPECT_EQ(d.CommandMap[1].Aliases, std::vector<std::string>{"x"});
  EXPECT_EQ(d.CommandMap[2].Description, "");
  EXPECT_EQ(d.CommandMap[3].Description, "");
  EXPECT_EQ(d.CommandMap[4].Description, "Get help");  // partial match stops at get
  EXPECT_EQ(d.CommandMap[4].Aliases, std::vector<std::string>{"g"});
}

// The result holds the names below the mapped source, outermost first: for source get, the command
// deep gives all, deep. The source itself gives an empty list, which is a success and not to be
// confused with the error for a command outside its subtree.
TEST(HierarchyFromMappedCommandPath, NamesBelowTheMappedSource) {
  auto root = cli::Command::New({.use = "namespaces"});
  cli::Command* get = root->AddCommand(runnable("get"));
  cli::Command* all = get->AddCommand(runnable("all"));
  cli::Command* deep = all->AddCommand(runnable("deep"));
  cli::Command* other = root->AddCommand(runnable("other"));
  EXPECT_EQ(*hierarchyFromMappedCommandPath("get", *get), std::vector<std::string>{});
  EXPECT_EQ(*hierarchyFromMappedCommandPath("get", *deep),
            (std::vector<std::string>{"all", "deep"}));
  // An empty source means the root, so the names start right below it and its own name is left
  // out.
  EXPECT_EQ(*hierarchyFromMappedCommandPath("", *all), (std::vector<std::string>{"get", "all"}));
  EXPECT_EQ(hierarchyFromMappedCommandPath("get", *other).error().Message(),
            "fail to locate mapped command path 'get'");
  EXPECT_FALSE(hierarchyFromMappedCommandPath("nothing", *get));
}

}  // namespace
}  // namespace runtime
