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
base::Error UpdateKubeConfigForServer(const runtime::Context& context, const NamespaceList& records,
                                      const kube::KubeconfigFile& kubeconfig,
                                      const WriteBackOptions& options = {});
base::Error UpdateKubeConfigForServer(const runtime::Context& context,
                                      const std::vector<KrelsoSupervisorNamespace>& records,
                                      const kube::KubeconfigFile& kubeconfig,
                                      const WriteBackOptions& options = {});

// Adds the context "<context name>-<namespace>" for each record to the kubeconfig at
// `context.ClusterOpts.Path`, with the cluster and user of the kubeconfig context named
// `context.ClusterOpts.Context`, replacing entries of the same name; the file's current context
// stays. `kubeconfig` is that file as loaded earlier in the run: the new file is made from it
// and flushed to disk before the kubeconfig lock is taken; under the lock the file's bytes are
// read again and, when they are still the loaded ones, the new file is renamed into place.
// When another program changed the file meanwhile, the new bytes are loaded and merged under
// the lock instead, so nothing it wrote is lost. With `options.reconcile` the staleContexts
// of the file go in the same write; with `options.dryRun` nothing is written. Fails with the
// loader's or the lock's error, "unable to find context matching <name>", or "unable to merge
// namespaces contexts to the kubeconfig path: <cause>"; the file is untouched on every
// failure.
base::Error writeBackNamespaces(const runtime::Context& context, const NamespaceList& records,
                                const kube::KubeconfigFile& kubeconfig,
                                const WriteBackOptions& options = {});
base::Error writeBackNamespaces(const runtime::Context& context,
                                const std::vector<KrelsoSupervisorNamespace>& records,
                                const kube::KubeconfigFile& kubeconfig,
                                const WriteBackOptions& options = {});

// The same, loading the file first.
base::Error writeBackNamespaces(const runtime::Context& context,
                                const std::vector<KrelsoSupervisorNamespace>& records,
                                const WriteBackOptions& options = {});

// The contexts of `kubeconfig` that a reconcile removes, sorted by name: each has exactly the
// shape the write-back gives the contexts of `batch` (the name "<batch prefix><namespace>",
// its own namespace, the batch's cluster and user, no other field) and a namespace that
// `batch` does not list. The kubeconfig's current context and the management context
// `context.ClusterOpts.Context` are never among them (a debug line says so). The names view
// the texts of `kubeconfig`'s contexts.
std::vector<std::string_view> staleContexts(const runtime::Context& context,
                                            const kube::Kubeconfig& kubeconfig,
                                            const kube::ContextBatch& batch);

// "<context name>-<namespace>".
std::string generateContextName(const runtime::Context& context,
                                const KrelsoSupervisorNamespace& record);

// A kubeconfig context on `cluster` as `user` in the record's namespace.
kube::Context generateContextFromServerAndNamespace(const std::string& cluster,
                                                    const std::string& user,
                                                    const KrelsoSupervisorNamespace& record);

// The cluster and user names of the kubeconfig context `context.ClusterOpts.Context` in the
// file `context.ClusterOpts.Path` (read afresh). Fails with "unable to load kubeconfig: <cause>"
// or "unable to find context matching <name>".
base::Result<std::pair<std::string, std::string>> getClusterAndUserForManagementCluster(
    const runtime::Context& context);

// The same lookup in an already loaded `kubeconfig`.
base::Result<std::pair<std::string, std::string>> getClusterAndUserForManagementCluster(
    const runtime::Context& context, const kube::Kubeconfig& kubeconfig);

}  // namespace namespaces
