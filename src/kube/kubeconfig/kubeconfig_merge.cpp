#include <sys/stat.h>

#include <cerrno>
#include <ranges>

#include "base/file.hpp"
#include "kube/kubeconfig/kubeconfig.hpp"

namespace kube {

namespace fs = std::filesystem;

fs::path GetDefaultKubeConfigFile() {
  // kubectl drops repeated entries first, which changes neither the first entry nor the first
  // that exists: here a repeated entry is merely looked at again.
  const std::string list = base::Getenv("KUBECONFIG");
  std::string first;
  for (const auto part : std::views::split(list, ':')) {
    const std::string entry(part.begin(), part.end());
    if (entry.empty()) continue;
    struct stat st {};
    if (::stat(entry.c_str(), &st) == 0) return entry;
    if (first.empty()) first = entry;
  }
  if (!first.empty()) return first;
  return fs::path(base::Getenv("HOME")) / ".kube" / "config";
}

base::Error MergeKubeConfigWithoutSwitchContextLocked(Kubeconfig document,
                                                      const ContextBatch& added,
                                                      const KubeconfigLock& lock) {
  // The document is the file as read under this lock, changed by the caller: it already holds
  // the file's current context, so it is written as it is, without reading the file again.
  return WriteKubeconfigFile(document, added, lock.Path());
}

base::Error MergeKubeConfigWithoutSwitchContextLocked(std::string_view data,
                                                      const KubeconfigLock& lock) {
  auto incoming = LoadKubeconfig(data);
  if (!incoming) return incoming.error().Wrap("unable to load kubeconfig");
  const fs::path& path = lock.Path();
  struct stat st {};
  // Only "does not exist" means a new file; any other failure shows up in the check below.
  if (::stat(path.c_str(), &st) != 0 && errno == ENOENT)
    return WriteKubeconfigFile(*incoming, path);
  // Every value of the new document overrides the file's, empty ones included, and entries
  // the new document lacks are dropped: the merge result is the new document itself, with the
  // file's current context kept. So the file is checked in full but only that is kept of it.
  auto existing = CheckKubeconfigFile(path);
  if (!existing) return existing.error().Wrap("unable to load kube config");
  incoming->currentContext = std::move(existing->currentContext);
  return WriteKubeconfigFile(*incoming, path);
}

base::Error MergeKubeConfigWithoutSwitchContext(std::string_view data, const fs::path& path) {
  fs::path target = path.empty() ? GetDefaultKubeConfigFile() : path;
  auto lock = KubeconfigLock::Acquire(target);
  if (!lock) return lock.error();
  base::Error err = MergeKubeConfigWithoutSwitchContextLocked(data, *lock);
  base::Error released = lock->Release();
  return err ? err : released;
}

}  // namespace kube
