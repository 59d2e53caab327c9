/*
 * Adds one kubeconfig context per namespace record to the file that the runtime context names. The
 * management context's entry in that same file supplies the cluster and user for the new contexts,
 * so it has to exist before anything can be added. writeBackNamespaces does the work under the
 * file's lock: read, look up, merge, release. The two generate functions define the name and
 * content of a single entry, and the batch reproduces them without calling them.
 */
#include "namespaces/kubeconfig_writeback.hpp"

#include "runtime/log/levelled_logger.hpp"

namespace namespaces {
namespace {

// Gives callers a reference even when the context has no cluster options. The stand-by value is
// static so that the reference stays valid, and its empty path and context name then lead to the
// callers' ordinary failures.
const runtime::ClusterServer& clusterOpts(const runtime::Context& context) {
  static const runtime::ClusterServer kNone;
  return context.ClusterOpts ? *context.ClusterOpts : kNone;
}

}  // namespace

base::Error UpdateKubeConfigForServer(const runtime::Context& context,
                                      const std::vector<KrelsoSupervisorNamespace>& records) {
  runtime::GeneralLogger().Debug("Writing back namespaces to kubeconfig");
  return writeBackNamespaces(context, records);
}

// Context "dev" with namespace "team-a" gives "dev-team-a". The batch prefix in
// writeBackNamespaces must follow the same pattern.
std::string generateContextName(const runtime::Context& context,
                                const KrelsoSupervisorNamespace& record) {
  return context.Name + "-" + record.Namespace;
}

kube::Context generateContextFromServerAndNamespace(const std::string& cluster,
                                                    const std::string& user,
                                                    const KrelsoSupervisorNamespace& record) {
  kube::Context entry;
  entry.cluster = cluster;
  entry.authInfo = user;
  entry.namespace_ = record.Namespace;
  return entry;
}

// The returned pair holds its own strings, which lets writeBackNamespaces move the kubeconfig away
// afterwards and still use both names.
base::Result<std::pair<std::string, std::string>> getClusterAndUserForManagementCluster(
    const runtime::Context& context, const kube::Kubeconfig& kubeconfig) {
  const std::string& name = clusterOpts(context).Context;
  auto found = kubeconfig.contexts.find(name);
  if (found == kubeconfig.contexts.end()) {
    return base::Fail("unable to find context matching " + name);
  }
  return std::pair{found->second.cluster, found->second.authInfo};
}

// This overload reads the file itself and takes no lock, so its answer may be out of date by the
// time a caller writes. Under the lock, use the overload that takes a loaded kubeconfig.
base::Result<std::pair<std::string, std::string>> getClusterAndUserForManagementCluster(
    const runtime::Context& context) {
  auto kubeconfig = kube::LoadKubeconfigFile(clusterOpts(context).Path);
  if (!kubeconfig) return base::Fail(kubeconfig.error().Wrap("unable to load kubeconfig"));
  return getClusterAndUserForManagementCluster(context, *kubeconfig);
}

base::Error writeBackNamespaces(const runtime::Context& context,
                                const std::vector<KrelsoSupervisorNamespace>& records) {
  const std::string& path = clusterOpts(context).Path;
  // Without a path there is no file to lock or read; the loader names the failure.
  if (path.empty()) return kube::LoadKubeconfigFile(path).error();
  // The lock has to come before the read. Otherwise another program's change between read and
  // write would be lost in the merge.
  auto lock = kube::KubeconfigLock::Acquire(path);
  if (!lock) return lock.error();
  // One read under the lock serves both the management lookup and the merge: the file cannot
  // change until the write.
  auto kubeconfig = kube::LoadKubeconfigFile(path);
  if (!kubeconfig) return kubeconfig.error();
  // A missing management context ends the call here, before the merge, so the file is left as it
  // was.
  auto management = getClusterAndUserForManagementCluster(context, *kubeconfig);
  if (!management) return management.error();
  // The entries generateContextFromServerAndNamespace makes, under generateContextName's
  // names, passed as one batch: 100,000 namespaces then cost a view each, not a whole entry.
  kube::ContextBatch added;
  added.prefix = context.Name + "-";
  added.cluster = std::move(management->first);
  added.authInfo = std::move(management->second);
  added.namespaces.reserve(records.size());
  // The batch refers to the names inside `records` without copying them, so `records` must stay
  // unchanged until the merge returns.
  for (const auto& record : records) added.namespaces.push_back(record.Namespace);
  auto error = kube::MergeKubeConfigWithoutSwitchContextLocked(std::move(*kubeconfig), added, *lock);
  if (error) {
    return error.Wrap("unable to merge namespaces contexts to the kubeconfig path");
  }
  // Released by hand so that a failure to release reaches the caller as the result.
  return lock->Release();
}

}  // namespace namespaces
