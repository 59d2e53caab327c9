#include <algorithm>

#include "kube/kubeconfig/model.hpp"

namespace kube {

namespace {

constexpr std::size_t kMaxRuns = 16;

// Where `names` fall out of order (or repeat): the starts of their sorted runs, up to one more
// than kMaxRuns of them.
std::vector<std::size_t> runStarts(const std::vector<std::string_view>& names) {
  std::vector<std::size_t> starts{0};
  for (std::size_t i = 1; i < names.size() && starts.size() <= kMaxRuns; ++i) {
    if (names[i] <= names[i - 1]) starts.push_back(i);
  }
  return starts;
}

// Sorts `names` whose runs start at `starts`, keeping each name once.
void sortRuns(std::vector<std::string_view>& names, std::vector<std::size_t> starts) {
  if (starts.size() == 1) return;
  if (starts.size() <= kMaxRuns) {
    // A few sorted runs (a server that lists "ns-9" before "ns-10" sends one for each length of
    // number) are merged, each into those before it, which costs far less than a sort.
    starts.push_back(names.size());
    for (std::size_t j = 1; j + 1 < starts.size(); ++j) {
      std::inplace_merge(names.begin(), names.begin() + starts[j], names.begin() + starts[j + 1]);
    }
  } else {
    // Names that one server makes tend to share a long prefix ("ns-0001", "ns-0002", ...): the
    // sort compares only what follows the prefix that all of them share.
    const std::string_view first = names.front();
    std::size_t shared = first.size();
    for (std::string_view name : names) {
      const std::size_t n = std::min(shared, name.size());
      shared = static_cast<std::size_t>(
          std::mismatch(first.begin(), first.begin() + n, name.begin()).first - first.begin());
      if (shared == 0) break;
    }
    std::sort(names.begin(), names.end(), [shared](std::string_view a, std::string_view b) {
      return a.substr(shared) < b.substr(shared);
    });
  }
  names.erase(std::unique(names.begin(), names.end()), names.end());
}

}  // namespace

std::span<const std::string_view> ContextBatch::SortedNamespaces(
    std::vector<std::string_view>& storage) const {
  std::vector<std::size_t> starts = runStarts(namespaces);
  if (starts.size() == 1) return namespaces;
  storage.assign(namespaces.begin(), namespaces.end());
  sortRuns(storage, std::move(starts));
  return storage;
}

void ContextBatch::SortNamespaces() { sortRuns(namespaces, runStarts(namespaces)); }

}  // namespace kube
