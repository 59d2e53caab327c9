// The plugin's one user command, `get`: which namespaces may I use on my current context?
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "cli/command.hpp"
#include "namespaces/getter.hpp"
#include "runtime/plugin/descriptor.hpp"

namespace namespaces {

// The settings that flag parsing writes and the hooks of `get` read.
struct getOptions {
  std::int32_t verbosity = 3;  // --verbose / -v, persistent
  std::string outputFormat;    // --output / -o, local; "" = plain list
};

// The process-wide `get` settings.
getOptions& getSettings();

// Fails with "unable to match a printer suitable for the output format \"<f>\", allowed
// formats are: yaml, json, table" unless `format` is "", "table", "yaml" or "json" exactly.
base::Error checkOutputFormat(std::string_view format);

// The run hook of `get`: finds the active context and hands it to the matching lookup.
class namespaceGetter {
 public:
  explicit namespaceGetter(std::shared_ptr<getter> source) : getter_(std::move(source)) {}

  // Sets the general logger's level from --verbose, then: an active kubernetes context goes to
  // the Supervisor lookup (after its kubeconfig is loaded and an empty endpoint resolved from
  // it); otherwise an active orbal context goes to the project listing. Prints to `cmd`'s output
  // stream; positional arguments are ignored.
  base::Error getNamespaces(cli::Command& cmd, const std::vector<std::string>& args) const;

 private:
  base::Error supervisorNamespaces(runtime::Context& context, std::ostream& out) const;

  std::shared_ptr<getter> getter_;
};

// The plugin's descriptor with this build's version and revision.
std::shared_ptr<runtime::PluginDescriptor> NewDescriptor();

// The `get` command node, bound to getSettings(), running `source` (a realGetter in the
// program).
std::unique_ptr<cli::Command> NewGetCommand(std::shared_ptr<getter> source);

// The whole program: builds the plugin (fatal when the descriptor is invalid), adds `get`, runs
// the tree with the process's arguments; returns the exit status (0 or 1).
int Main();

}  // namespace namespaces
