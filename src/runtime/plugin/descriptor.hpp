// The plugin's self-description: the record every plugin of the family fills in at start-up.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace runtime {

// The command group a plugin belongs to, a short word such as "Manage".
using CmdGroup = std::string;
// How the parent CLI completes the plugin's words; only kept and reported.
using PluginCompletionType = std::int64_t;
// A step run on request that returns an error value (empty on success).
using Hook = std::function<base::Error()>;

// One mapping of a plugin command to the place where the parent CLI shows it.
struct CommandMapEntry {
  // Blank-separated names from below the plugin's root down to the mapped command ("" = root).
  std::string SourceCommandPath = {};
  // Blank-separated names under the parent CLI's root; the last word is the new name.
  std::string DestinationCommandPath = {};
  // Only reported.
  std::string Overrides = {};
  // Short help of the mapped command; `info` fills it from the source when empty.
  std::string Description = {};
  // Aliases of the mapped command.
  std::vector<std::string> Aliases = {};

  bool operator==(const CommandMapEntry&) const = default;
};

// The plugin's metadata. Field order is the serialisation order of `info`.
struct PluginDescriptor {
  std::string Name = {};
  std::string Description = {};
  std::string Version = {};
  std::string BuildSHA = {};
  std::string Digest = {};
  CmdGroup Group = {};
  std::string DocURL = {};
  bool Hidden = false;
  PluginCompletionType CompletionType = 0;
  std::vector<std::string> CompletionArgs = {};
  std::string CompletionCommand = {};
  std::vector<std::string> Aliases = {};
  // Never serialised; run by the hidden `post-install` command. Empty = absent.
  Hook PostInstallHook = {};
  std::map<std::string, bool> DefaultFeatureFlags = {};
  std::vector<CommandMapEntry> CommandMap = {};
};

// Fills defaults into `descriptor`: an absent PostInstallHook becomes a hook that succeeds.
void ApplyDefaultConfig(PluginDescriptor& descriptor);

// Empty when `descriptor` is acceptable; otherwise every problem found, joined by "; ".
// A descriptor named exactly "builder" is accepted without any check.
base::Error ValidatePlugin(const PluginDescriptor& descriptor);

// True when `version` is "v" + major[.minor[.patch[-pre][+build]]] with numbers without
// leading zeros (pre-release and build only after the patch number).
bool isSemanticVersion(std::string_view version);

}  // namespace runtime
