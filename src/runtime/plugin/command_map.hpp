// Commands found by paths of names, mapped commands copied to their destinations, and the
// names a mapped command was invoked under.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "cli/command.hpp"
#include "runtime/plugin/descriptor.hpp"

namespace runtime {

// A predicate saying whether a command answers to a word.
using CommandMatcher = std::function<bool(const cli::Command& cmd, std::string_view word)>;

// The found command (or none) and the parent it is (or would be) attached under (or none).
struct CommandLookup {
  cli::Command* command = nullptr;
  cli::Command* parent = nullptr;
};

// True when `cmd`'s name equals `word` exactly; aliases do not count.
bool matchOnCommandName(const cli::Command& cmd, std::string_view word);

// Walks `words` down from `start` through the children in name order. No words: `start` and
// its parent. A last word naming no child: no command, `start` as parent. An earlier word
// naming no child: neither.
CommandLookup findSubCommandByHierarchy(cli::Command& start, const std::vector<std::string>& words,
                                        const CommandMatcher& match);

// Places `copy` at `entry`'s destination below `root`, making empty intermediate nodes; the copy
// is shown (not hidden), named after the last destination word, with the entry's description
// and aliases when set. Drops the copy when the destination exists, is empty, or cannot be
// reached, or when there is no entry.
void mapCommand(cli::Command& root, std::unique_ptr<cli::Command> copy,
                const CommandMapEntry* entry);

// A copy of `source` and its whole subtree (flag sets shared; the copy of the framework's help
// command is the copy's help command); `source` is unchanged.
std::unique_ptr<cli::Command> deepCopy(const cli::Command& source);

// Attaches `pluginRoot` under `docRoot`, then, for each command-map entry in descending order of
// source path (the descriptor's map is left as it is), places a copy of its source command at its
// destination under `docRoot`; a mapped plugin root is hidden. An entry whose source path names
// no command is skipped without a message: there is nothing to show at its destination.
// Returns the attached plugin root.
cli::Command* rebuildZarnCommandTree(cli::Command& docRoot,
                                     std::unique_ptr<cli::Command> pluginRoot,
                                     const PluginDescriptor* descriptor);

// The command that the framework's word lookup reaches from `start` for `path` (names or
// aliases, partial matches included), or nullptr when the lookup fails.
cli::Command* getSourceCommandByPath(cli::Command& start, std::string_view path);

// Fills empty descriptions and aliases of `descriptor`'s map entries from their source commands,
// looked up from the parent of `cmd`. Entries with an empty or unresolvable source are skipped.
void updateCommandLevelMapEntries(const cli::Command& cmd, PluginDescriptor* descriptor);

// The names from just below the mapped source (`mappedPath` from the root of `cmd`'s tree) down
// to `cmd`; empty when `cmd` is the mapped source. Fails with "fail to locate mapped command
// path '<path>'" when `cmd` is not below it or the path names no command.
base::Result<std::vector<std::string>> hierarchyFromMappedCommandPath(std::string_view mappedPath,
                                                                      const cli::Command& cmd);

}  // namespace runtime
