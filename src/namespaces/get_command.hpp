// The plugin's one user command, `get`: which namespaces may I use on my current context?
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "cli/command.hpp"
#include "kube/kubeconfig/kubeconfig.hpp"
#include "runtime/config/types.hpp"
#include "runtime/plugin/descriptor.hpp"

namespace namespaces {

struct SupervisorTarget;

// The settings that flag parsing writes and the hooks of `get` read.
struct GetOptions {
  std::int32_t verbosity = 3;  // --verbose / -v, persistent
  std::string outputFormat;    // --output / -o, local; "" = plain list
  bool reconcile = false;      // --reconcile, local: also remove contexts of lost namespaces
  bool dryRun = false;         // --dry-run, local: show the kubeconfig changes, write nothing
};

// The process-wide `get` settings.
GetOptions& getSettings();

// Fails with "unable to match a printer suitable for the output format \"<f>\", allowed
// formats are: yaml, json, table" unless `format` is "", "table", "yaml" or "json" exactly.
base::Error checkOutputFormat(std::string_view format);

// What the run hook of `get` calls: the configuration store and the two lookups. The program
// uses ProductionLookups(); tests put their own functions in.
struct Lookups {
  // The active context of a type; the pointer shares ownership of the document it came from.
  std::function<base::Result<std::shared_ptr<runtime::Context>>(const runtime::ContextType&)>
      currentContext;
  // Lists the project namespaces of an orbal context.
  std::function<base::Error(runtime::Context& context, std::ostream& out)> projects;
  // Looks up the Supervisor namespaces of a kubernetes context (its `target`, endpoint
  // resolved) on `port`, with the kubeconfig the run hook loaded for it; results go to `out`, a
  // dry run's summary to `err`.
  std::function<base::Error(runtime::Context& context, const SupervisorTarget& target,
                            const kube::KubeconfigFile& kubeconfig, std::string_view port,
                            std::ostream& out, std::ostream& err)>
      supervisor;
};

// GetActiveContext, RefreshZARNANamespaces and RefreshXKBSupervisorNamespaces, printing in the
// current `--output` format (getSettings().outputFormat); the Supervisor lookup's write-back
// follows --reconcile and --dry-run.
Lookups ProductionLookups();

// The run hook of `get`: sets the general logger's level from --verbose, then: an active
// kubernetes context goes to the Supervisor lookup (after its kubeconfig is loaded, once, and
// an empty endpoint resolved from it); otherwise an active orbal context goes to the project
// listing. Prints to `cmd`'s output stream; positional arguments are ignored.
base::Error getNamespaces(const Lookups& lookups, cli::Command& cmd);

// The plugin's descriptor with this build's version and revision.
std::shared_ptr<runtime::PluginDescriptor> NewDescriptor();

// The `get` command node, bound to getSettings(), running getNamespaces over `lookups`.
std::unique_ptr<cli::Command> NewGetCommand(Lookups lookups = ProductionLookups());

}  // namespace namespaces
