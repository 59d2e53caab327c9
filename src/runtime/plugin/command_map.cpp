/*
 * Finds commands in a tree by their path of names and grafts copies of plugin commands elsewhere
 * in that tree. rebuildZarnCommandTree attaches the plugin root, resolves each map entry's source
 * below it and hands a copy to mapCommand, which builds the destination path level by level. All
 * these lookups go through findFrom, whose result also tells where a missing command would be
 * attached. The remaining functions fill gaps in the descriptor from the live commands and work
 * out a command's names relative to its mapped source.
 */
#include "runtime/plugin/command_map.hpp"

#include <algorithm>
#include <span>

#include "runtime/plugin/invocation_context.hpp"

namespace runtime {

bool matchOnCommandName(const cli::Command& cmd, std::string_view word) {
  return cmd.Name() == word;
}

namespace {

CommandLookup findFrom(cli::Command& start, std::span<const std::string> words,
                       const CommandMatcher& match) {
  // The parent is null when `start` is the root of its tree.
  if (words.empty()) return {&start, start.Parent()};
  for (cli::Command* child : start.Commands()) {
    if (words.size() == 1) {
      // `match` decides on the last word only; earlier words must equal a child's name exactly.
      if (match(*child, words.front())) return {child, &start};
    } else if (child->Name() == words.front()) {
      // The first child with this name settles the result; later siblings are not tried if the
      // search below it fails.
      return findFrom(*child, words.subspan(1), match);
    }
  }
  if (words.size() == 1) return {nullptr, &start};
  return {};
}

}  // namespace

CommandLookup findSubCommandByHierarchy(cli::Command& start, const std::vector<std::string>& words,
                                        const CommandMatcher& match) {
  return findFrom(start, words, match);
}

void mapCommand(cli::Command& root, std::unique_ptr<cli::Command> copy,
                const CommandMapEntry* entry) {
  if (entry == nullptr || entry->DestinationCommandPath.empty()) return;
  const std::vector<std::string> words = hierarchyFromPath(entry->DestinationCommandPath);
  // For the words a, b, c this looks up "a", then "a b", then "a b c". Each round depends on the
  // node the round before found or added, so the parent exists by the time the copy is attached.
  for (std::size_t i = 1; i <= words.size(); ++i) {
    const std::vector<std::string> prefix(words.begin(), words.begin() + i);
    const CommandLookup found = findSubCommandByHierarchy(root, prefix, matchOnCommandName);
    if (found.parent == nullptr) return;
    if (found.command != nullptr) continue;
    const std::string& word = words[i - 1];
    if (i < words.size()) {
      found.parent->AddCommand(cli::Command::New({.use = word}));
      continue;
    }
    // The source may be hidden itself, for instance a plugin root that an earlier entry already
    // mapped.
    copy->hidden = false;
    if (!entry->Description.empty()) copy->shortHelp = entry->Description;
    if (!entry->Aliases.empty()) {
      // The new name leads the list, and the source's own aliases are replaced; with no aliases in
      // the entry the copy keeps those it came with.
      std::vector<std::string> aliases{word};
      aliases.insert(aliases.end(), entry->Aliases.begin(), entry->Aliases.end());
      copy->aliases = std::move(aliases);
    }
    copy->use = word;
    found.parent->AddCommand(std::move(copy));
  }
}

std::unique_ptr<cli::Command> deepCopy(const cli::Command& source) { return source.Clone(); }

cli::Command* rebuildZarnCommandTree(cli::Command& docRoot,
                                     std::unique_ptr<cli::Command> pluginRoot,
                                     const PluginDescriptor* descriptor) {
  // The tree takes ownership here, and `root` is a plain pointer into it.
  cli::Command* root = docRoot.AddCommand(std::move(pluginRoot));
  if (descriptor == nullptr || descriptor->CommandMap.empty()) return root;
  std::vector<CommandMapEntry> entries = descriptor->CommandMap;
  // Descending order handles "a b" before "a", so longer paths come before their own prefixes.
  // When two entries share a destination, the one handled first keeps it.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.SourceCommandPath > b.SourceCommandPath; });
  for (const CommandMapEntry& entry : entries) {
    cli::Command* source =
        findSubCommandByHierarchy(*root, hierarchyFromPath(entry.SourceCommandPath),
                                  matchOnCommandName)
            .command;
    if (source == nullptr) continue;
    mapCommand(docRoot, deepCopy(*source), &entry);
    // Hiding comes after the copy is made, and the original stays attached so that later entries
    // can still find their sources below it.
    if (source == root) root->hidden = true;
  }
  return root;
}

cli::Command* getSourceCommandByPath(cli::Command& start, std::string_view path) {
  const cli::FindResult found = start.Find(hierarchyFromPath(path));
  if (found.error) return nullptr;
  return found.command;
}

void updateCommandLevelMapEntries(const cli::Command& cmd, PluginDescriptor* descriptor) {
  if (descriptor == nullptr || descriptor->CommandMap.empty()) return;
  cli::Command* start = cmd.Parent();
  // A command without a parent leaves the descriptor unchanged.
  if (start == nullptr) return;
  for (CommandMapEntry& entry : descriptor->CommandMap) {
    if (entry.SourceCommandPath.empty()) continue;
    const cli::Command* source = getSourceCommandByPath(*start, entry.SourceCommandPath);
    if (source == nullptr) continue;
    // Aliases and description are filled independently, so a value the entry already sets is kept.
    if (entry.Aliases.empty()) entry.Aliases = source->aliases;
    if (entry.Description.empty()) entry.Description = source->shortHelp;
  }
}

base::Result<std::vector<std::string>> hierarchyFromMappedCommandPath(std::string_view mappedPath,
                                                                      const cli::Command& cmd) {
  // The lookup helpers walk mutable nodes; nothing here changes the tree.
  cli::Command& root = *const_cast<cli::Command&>(cmd).Root();
  const cli::Command* source = &root;
  if (!mappedPath.empty()) {
    source =
        findSubCommandByHierarchy(root, hierarchyFromPath(mappedPath), matchOnCommandName).command;
  }
  std::vector<std::string> names;
  const cli::Command* current = &cmd;
  while (current != source && current->HasParent()) {
    // Climbing from the bottom, each name goes to the front to give top-down order: with source
    // "a" and `cmd` at "a b c", the result is b, c.
    names.insert(names.begin(), current->Name());
    current = current->Parent();
  }
  // The climb stops at the root at the latest. An unknown path leaves `source` null, which no node
  // equals, so it fails here too.
  if (current != source) {
    return base::Fail("fail to locate mapped command path '" + std::string(mappedPath) + "'");
  }
  return names;
}

}  // namespace runtime
