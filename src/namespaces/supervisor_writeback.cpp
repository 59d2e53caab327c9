#include "namespaces/supervisor_writeback.hpp"

#include <tuple>

#include "base/file.hpp"
#include "runtime/log/levelled_logger.hpp"

namespace namespaces {
namespace {

const runtime::ClusterServer& clusterOpts(const runtime::Context& context) {
  static const runtime::ClusterServer kNone;
  return context.ClusterOpts ? *context.ClusterOpts : kNone;
}

}  // namespace

base::Error UpdateKubeConfigForServer(const runtime::Context& context,
                                      const std::vector<KrelsoSupervisorNamespace>& records,
                                      const kube::KubeconfigFile& kubeconfig) {
  runtime::GeneralLogger().Debug("Writing back namespaces to kubeconfig");
  return writeBackNamespaces(context, records, kubeconfig);
}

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

base::Result<std::pair<std::string, std::string>> getClusterAndUserForManagementCluster(
    const runtime::Context& context, const kube::Kubeconfig& kubeconfig) {
  const std::string& name = clusterOpts(context).Context;
  auto found = kubeconfig.contexts.find(name);
  if (found == kubeconfig.contexts.end()) {
    return base::Fail("unable to find context matching " + name);
  }
  return std::pair{found->second.cluster, found->second.authInfo};
}

base::Result<std::pair<std::string, std::string>> getClusterAndUserForManagementCluster(
    const runtime::Context& context) {
  auto kubeconfig = kube::LoadKubeconfigFile(clusterOpts(context).Path);
  if (!kubeconfig) return base::Fail(kubeconfig.error().Wrap("unable to load kubeconfig"));
  return getClusterAndUserForManagementCluster(context, *kubeconfig);
}

base::Error writeBackNamespaces(const runtime::Context& context,
                                const std::vector<KrelsoSupervisorNamespace>& records) {
  auto kubeconfig = kube::ReadKubeconfigFile(clusterOpts(context).Path);
  if (!kubeconfig) return kubeconfig.error();
  return writeBackNamespaces(context, records, *kubeconfig);
}

base::Error writeBackNamespaces(const runtime::Context& context,
                                const std::vector<KrelsoSupervisorNamespace>& records,
                                const kube::KubeconfigFile& kubeconfig) {
  const std::string& path = clusterOpts(context).Path;
  // The entries generateContextFromServerAndNamespace makes, under generateContextName's
  // names, passed as one batch: 100,000 namespaces then cost a view each, not a whole entry.
  kube::ContextBatch added;
  added.prefix = context.Name + "-";
  added.namespaces.reserve(records.size());
  for (const auto& record : records) added.namespaces.push_back(record.Namespace);
  auto management = getClusterAndUserForManagementCluster(context, kubeconfig.document);
  if (!management) return management.error();
  std::tie(added.cluster, added.authInfo) = std::move(*management);
  const auto mergeError = [](const base::Error& error) {
    return error.Wrap("unable to merge namespaces contexts to the kubeconfig path");
  };
  // The new file is made before the lock is taken: kubectl fails at once while the lock file
  // exists, and a run killed while holding it leaves it behind.
  auto pending = kube::PendingKubeconfigFile::Create(kubeconfig.document, added, path);
  if (!pending) return mergeError(pending.error());
  auto lock = kube::KubeconfigLock::Acquire(path);
  if (!lock) return lock.error();
  auto unchanged = base::FileHolds(path, kubeconfig.bytes);
  if (unchanged && *unchanged) {
    if (auto error = pending->Commit()) return mergeError(error);
    return lock->Release();
  }
  // Another program changed the file since it was loaded: merge into what it holds now.
  pending->Discard();
  auto current = kube::LoadKubeconfigFile(path);
  if (!current) return current.error();
  management = getClusterAndUserForManagementCluster(context, *current);
  if (!management) return management.error();
  std::tie(added.cluster, added.authInfo) = std::move(*management);
  auto error = kube::MergeKubeConfigWithoutSwitchContextLocked(std::move(*current), added, *lock);
  if (error) return mergeError(error);
  return lock->Release();
}

}  // namespace namespaces
