// Adding one kubeconfig context per Supervisor namespace to the kubeconfig of a CLI context.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "kube/kubeconfig/kubeconfig.hpp"
#include "namespaces/supervisor_namespace.hpp"
#include "runtime/config/types.hpp"

namespace namespaces {

// Where one Supervisor lookup goes and where its contexts are written, worked out once from the
// CLI context (SupervisorTargetOf) and passed down.
struct SupervisorTarget {
  std::string name;        // the CLI context's name; the written contexts are "<name>-<namespace>"
  std::string endpoint;    // the Supervisor's URL (may be empty until resolved)
  std::string kubeconfig;  // the kubeconfig file
  std::string management;  // the context of that file that reaches the Supervisor

  // What the written contexts' names begin with.
  std::string Prefix() const { return name + "-"; }
};

// The target of `context`, the one reading of its cluster options (the project listing reads
// the kubeconfig path of its parent context here too). Fails with "context "<name>" has no
// clusterOpts: a kubeconfig path is needed" when it has none.
base::Result<SupervisorTarget> SupervisorTargetOf(const runtime::Context& context);

// What `get --reconcile` and `get --dry-run` ask of the write-back.
struct WriteBackOptions {
  // Also remove the contexts an earlier write-back made for namespaces no longer listed
  // (staleContexts).
  bool reconcile = false;
  // Take no lock and write nothing, not even a temporary file: print what would change to
  // `summary` instead (the counts; at verbosity 4 and above, the names too).
  bool dryRun = false;
  std::ostream* summary = nullptr;
};

// Logs "Writing back namespaces to kubeconfig" at debug level, then writeBackNamespaces.
base::Error UpdateKubeConfigForServer(const SupervisorTarget& target, const NamespaceList& records,
                                      const kube::KubeconfigFile& kubeconfig,
                                      const WriteBackOptions& options = {});

// Adds the context "<target.Prefix()><namespace>" for each record to the kubeconfig at
// `target.kubeconfig`, with the cluster and user of the kubeconfig context named
// `target.management`, replacing entries of the same name; the file's current context
// stays. `kubeconfig` is that file as loaded earlier in the run: the new file is made from it
// and flushed to disk before the kubeconfig lock is taken; under the lock the file's bytes are
// read again and, when they are still the loaded ones, the new file is renamed into place.
// When another program changed the file meanwhile, the new bytes are loaded and merged under
// the lock instead, so nothing it wrote is lost. With `options.reconcile` the staleContexts
// of the file go in the same write; with `options.dryRun` nothing is written. Fails with the
// loader's or the lock's error, "unable to find context matching <name>", or "unable to merge
// namespaces contexts to the kubeconfig path: <cause>"; the file is untouched on every
// failure.
base::Error writeBackNamespaces(const SupervisorTarget& target, const NamespaceList& records,
                                const kube::KubeconfigFile& kubeconfig,
                                const WriteBackOptions& options = {});
base::Error writeBackNamespaces(const SupervisorTarget& target,
                                const std::vector<KrelsoSupervisorNamespace>& records,
                                const kube::KubeconfigFile& kubeconfig,
                                const WriteBackOptions& options = {});

// The same, loading the file first.
base::Error writeBackNamespaces(const SupervisorTarget& target,
                                const std::vector<KrelsoSupervisorNamespace>& records,
                                const WriteBackOptions& options = {});

// The contexts of `kubeconfig` that a reconcile removes, sorted by name: each has exactly the
// shape the write-back gives the contexts of `batch` (the name "<batch prefix><namespace>",
// its own namespace, the batch's cluster and user, no other field) and a namespace that
// `batch` does not list. The kubeconfig's current context and the management context
// `target.management` are never among them (a debug line says so). The names view
// the texts of `kubeconfig`'s contexts.
std::vector<std::string_view> staleContexts(const SupervisorTarget& target,
                                            const kube::Kubeconfig& kubeconfig,
                                            const kube::ContextBatch& batch);

// "<context name>-<namespace>".
std::string generateContextName(const runtime::Context& context,
                                const KrelsoSupervisorNamespace& record);

// A kubeconfig context on `cluster` as `user` in the record's namespace.
kube::Context generateContextFromServerAndNamespace(const std::string& cluster,
                                                    const std::string& user,
                                                    const KrelsoSupervisorNamespace& record);

// The cluster and user names of the kubeconfig context `target.management` in the
// file `target.kubeconfig` (read afresh). Fails with "unable to load kubeconfig: <cause>"
// or "unable to find context matching <name>".
base::Result<std::pair<std::string, std::string>> getClusterAndUserForManagementCluster(
    const SupervisorTarget& target);

// The same lookup in an already loaded `kubeconfig`.
base::Result<std::pair<std::string, std::string>> getClusterAndUserForManagementCluster(
    const SupervisorTarget& target, const kube::Kubeconfig& kubeconfig);

}  // namespace namespaces
