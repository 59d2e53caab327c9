#include <algorithm>
#include <functional>

#include "kube/kubeconfig/model.hpp"

namespace kube {

std::span<const std::string_view> ContextBatch::SortedNamespaces(
    std::vector<std::string_view>& storage) const {
  // One pass tells whether the names are in order and each there once.
  if (std::adjacent_find(namespaces.begin(), namespaces.end(), std::greater_equal<>()) ==
      namespaces.end()) {
    return namespaces;
  }
  storage.assign(namespaces.begin(), namespaces.end());
  // Names that one server makes tend to share a long prefix ("ns-0001", "ns-0002", ...): the
  // sort compares only what follows the prefix that all of them share.
  const std::string_view first = storage.front();
  std::size_t shared = first.size();
  for (std::string_view name : storage) {
    const std::size_t n = std::min(shared, name.size());
    shared = static_cast<std::size_t>(
        std::mismatch(first.begin(), first.begin() + n, name.begin()).first - first.begin());
    if (shared == 0) break;
  }
  std::sort(storage.begin(), storage.end(), [shared](std::string_view a, std::string_view b) {
    return a.substr(shared) < b.substr(shared);
  });
  storage.erase(std::unique(storage.begin(), storage.end()), storage.end());
  return storage;
}

}  // namespace kube
