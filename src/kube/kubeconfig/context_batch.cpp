#include <algorithm>

#include "kube/kubeconfig/model.hpp"

namespace kube {

std::span<const std::string_view> ContextBatch::SortedNamespaces(
    std::vector<std::string_view>& storage) const {
  // One pass finds where the names fall out of order (or repeat): the bounds of their sorted
  // runs, as long as there are few.
  constexpr std::size_t kMaxRuns = 16;
  std::vector<std::size_t> bounds{0};
  for (std::size_t i = 1; i < namespaces.size() && bounds.size() <= kMaxRuns; ++i) {
    if (namespaces[i] <= namespaces[i - 1]) bounds.push_back(i);
  }
  if (bounds.size() == 1) return namespaces;
  storage.assign(namespaces.begin(), namespaces.end());
  if (bounds.size() <= kMaxRuns) {
    // A few sorted runs (a server that lists "ns-9" before "ns-10" sends one for each length of
    // number) are merged, each into those before it, which costs far less than a sort.
    bounds.push_back(storage.size());
    for (std::size_t j = 1; j + 1 < bounds.size(); ++j) {
      std::inplace_merge(storage.begin(), storage.begin() + bounds[j],
                         storage.begin() + bounds[j + 1]);
    }
  } else {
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
  }
  storage.erase(std::unique(storage.begin(), storage.end()), storage.end());
  return storage;
}

}  // namespace kube
