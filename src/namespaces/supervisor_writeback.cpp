#include "namespaces/supervisor_writeback.hpp"

#include <algorithm>
#include <tuple>

#include "base/file.hpp"
#include "base/text_escape.hpp"
#include "runtime/log/levelled_logger.hpp"

namespace namespaces {
namespace {

// A name or path as the summary shows it: as it is when it is plain printable ASCII, quoted
// with escapes otherwise (the kubeconfig is outside input).
std::string shown(std::string_view text) {
  const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return c > ' ' && c < 0x7f && c != '"' && c != '\\';
  });
  return plain ? std::string(text) : base::Quote(text, base::kQuotePrintable);
}

// What a dry run prints instead of writing: the kubeconfig, how many contexts the write-back
// would add, change, leave as they are and (reconciling) remove, and with `names` which.
void reportDryRun(std::ostream& summary, const std::string& path, const kube::Kubeconfig& document,
                  const kube::ContextBatch& batch, bool reconcile, bool names) {
  // The namespaces of each kind; the lists are kept only when the names are shown (a dry run
  // over a million namespaces needs no million names for three counts).
  enum Kind { kAdd, kChange, kUnchanged };
  std::size_t counts[3] = {};
  std::vector<std::string_view> lists[3];
  std::string name;
  std::vector<std::string_view> storage;
  for (std::string_view ns : batch.SortedNamespaces(storage)) {
    name.assign(batch.prefix).append(ns);
    const auto found = document.contexts.Find(name);
    Kind kind = kUnchanged;
    if (!found) {
      kind = kAdd;
    } else if (found->HasExtras() || found->cluster != batch.cluster ||
               found->authInfo != batch.authInfo || found->namespace_ != ns) {
      kind = kChange;
    }
    ++counts[kind];
    if (names) lists[kind].push_back(ns);
  }
  summary << "kubeconfig " << shown(path) << " (dry run, not written): " << counts[kAdd]
          << " to add, " << counts[kChange] << " to change, " << counts[kUnchanged] << " unchanged";
  if (reconcile) summary << ", " << batch.removed.size() << " to remove";
  summary << "\n";
  if (names) {
    for (const auto& [verb, kind] : {std::pair{"add", kAdd}, std::pair{"change", kChange},
                                     std::pair{"unchanged", kUnchanged}}) {
      for (std::string_view ns : lists[kind]) {
        summary << "  " << verb << " " << shown(name.assign(batch.prefix).append(ns)) << "\n";
      }
    }
    for (std::string_view entry : batch.removed) summary << "  remove " << shown(entry) << "\n";
  }
  summary.flush();
}

}  // namespace

base::Result<SupervisorTarget> SupervisorTargetOf(const runtime::Context& context) {
  if (!context.ClusterOpts) {
    return base::Fail("context " + base::Quote(context.Name, base::kQuotePrintable) +
                      " has no clusterOpts: a kubeconfig path is needed");
  }
  const runtime::ClusterServer& cluster = *context.ClusterOpts;
  return SupervisorTarget{context.Name, cluster.Endpoint, cluster.Path, cluster.Context};
}

base::Error UpdateKubeConfigForServer(const SupervisorTarget& target, const NamespaceList& records,
                                      const kube::KubeconfigFile& kubeconfig,
                                      const WriteBackOptions& options) {
  runtime::GeneralLogger().Debug("Writing back namespaces to kubeconfig");
  return writeBackNamespaces(target, records, kubeconfig, options);
}

std::vector<std::string_view> staleContexts(const SupervisorTarget& target,
                                            const kube::Kubeconfig& kubeconfig,
                                            const kube::ContextBatch& batch) {
  std::vector<std::string_view> storage;
  const std::span<const std::string_view> listed = batch.SortedNamespaces(storage);
  const std::string& management = target.management;
  std::vector<std::string_view> stale;
  // The generated names all begin with the prefix, and the contexts are sorted: only that range.
  const kube::ContextIndex& contexts = kubeconfig.contexts;
  for (auto at = contexts.From(batch.prefix); at != contexts.end(); ++at) {
    // The entry's views, made once from its slot.
    const kube::ContextEntry entry = *at;
    const std::string_view name = entry.name;
    if (!name.starts_with(batch.prefix)) break;
    if (name.substr(batch.prefix.size()) != entry.namespace_ || entry.cluster != batch.cluster ||
        entry.authInfo != batch.authInfo || entry.HasExtras() ||
        std::binary_search(listed.begin(), listed.end(), entry.namespace_)) {
      continue;
    }
    if (name == kubeconfig.currentContext || name == management) {
      runtime::GeneralLogger().Debugf(
          "Keeping the kubeconfig context %s, whose namespace is no longer listed: it is the %s",
          {std::string(name),
           name == kubeconfig.currentContext ? "current context" : "management context"});
      continue;
    }
    runtime::GeneralLogger().Debugf("Stale kubeconfig context %s: namespace %s is no longer listed",
                                    {std::string(name), std::string(entry.namespace_)});
    stale.push_back(name);
  }
  return stale;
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
    const SupervisorTarget& target, const kube::Kubeconfig& kubeconfig) {
  const std::string& name = target.management;
  const auto found = kubeconfig.contexts.Find(name);
  if (!found) return base::Fail("unable to find context matching " + name);
  return std::pair{std::string(found->cluster), std::string(found->authInfo)};
}

base::Result<std::pair<std::string, std::string>> getClusterAndUserForManagementCluster(
    const SupervisorTarget& target) {
  auto kubeconfig = kube::LoadKubeconfigFile(target.kubeconfig);
  if (!kubeconfig) return base::Fail(kubeconfig.error().Wrap("unable to load kubeconfig"));
  return getClusterAndUserForManagementCluster(target, *kubeconfig);
}

base::Error writeBackNamespaces(const SupervisorTarget& target,
                                const std::vector<KrelsoSupervisorNamespace>& records,
                                const WriteBackOptions& options) {
  auto kubeconfig = kube::ReadKubeconfigFile(target.kubeconfig);
  if (!kubeconfig) return kubeconfig.error();
  return writeBackNamespaces(target, records, *kubeconfig, options);
}

base::Error writeBackNamespaces(const SupervisorTarget& target,
                                const std::vector<KrelsoSupervisorNamespace>& records,
                                const kube::KubeconfigFile& kubeconfig,
                                const WriteBackOptions& options) {
  return writeBackNamespaces(target, NamespaceList(records), kubeconfig, options);
}

base::Error writeBackNamespaces(const SupervisorTarget& target, const NamespaceList& records,
                                const kube::KubeconfigFile& kubeconfig,
                                const WriteBackOptions& options) {
  const std::string& path = target.kubeconfig;
  // The entries generateContextFromServerAndNamespace makes, under generateContextName's
  // names, passed as one batch: 100,000 namespaces then cost a view each, not a whole entry.
  kube::ContextBatch added;
  added.prefix = target.Prefix();
  added.namespaces.reserve(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    added.namespaces.push_back(records.NamespaceAt(i));
  }
  // Sorted once, in place, for the write, the reconcile and the dry run alike.
  added.SortNamespaces();
  auto management = getClusterAndUserForManagementCluster(target, kubeconfig.document);
  if (!management) return management.error();
  std::tie(added.cluster, added.authInfo) = std::move(*management);
  if (options.reconcile) added.removed = staleContexts(target, kubeconfig.document, added);
  if (options.dryRun) {
    if (options.summary) {
      reportDryRun(*options.summary, path, kubeconfig.document, added, options.reconcile,
                   runtime::GeneralLogger().Level() >= runtime::LevelledLogger::kDebugLevel);
    }
    return {};
  }
  const auto mergeError = [](const base::Error& error) {
    return error.Wrap("unable to merge namespaces contexts to the kubeconfig path");
  };
  // The new file is made before the lock is taken: kubectl fails at once while the lock file
  // exists, and a run killed while holding it leaves it behind.
  auto pending = kube::PendingKubeconfigFile::Create(kubeconfig.document, added, path);
  if (!pending) return mergeError(pending.error());
  auto lock = kube::KubeconfigLock::Acquire(path);
  if (!lock) return lock.error();
  auto unchanged = base::FileHolds(path, *kubeconfig.bytes);
  if (unchanged && *unchanged) {
    if (auto error = pending->Commit()) return mergeError(error);
    return lock->Release();
  }
  // Another program changed the file since it was loaded: merge into what it holds now.
  pending->Discard();
  auto current = kube::LoadKubeconfigFile(path);
  if (!current) return current.error();
  management = getClusterAndUserForManagementCluster(target, *current);
  if (!management) return management.error();
  std::tie(added.cluster, added.authInfo) = std::move(*management);
  // The names view the document's keys or bytes, which moving the document keeps.
  added.removed.clear();
  if (options.reconcile) added.removed = staleContexts(target, *current, added);
  auto error = kube::MergeKubeConfigWithoutSwitchContextLocked(std::move(*current), added, *lock);
  if (error) return mergeError(error);
  return lock->Release();
}

}  // namespace namespaces
