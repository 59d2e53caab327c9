#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kube/kubeconfig/model.hpp"

namespace {

using Names = std::vector<std::string_view>;

Names sortedOnce(Names names) {
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// Names in sorted runs, merged, give what a sort gives: two runs of numbers ("ns-9" before
// "ns-10"), runs of one name, a name in several runs, runs one name long (a reversed list), and
// more runs than are merged (sorted instead); the same whether copied or sorted in place.
TEST(ContextBatch, SortedRunsComeOutAsOneSortedListEachOnce) {
  std::vector<std::string> texts;
  texts.reserve(1000);
  const auto numbered = [&](int from, int to, int step) {
    Names names;
    for (int i = from; step > 0 ? i < to : i > to; i += step) {
      names.push_back(texts.emplace_back("ns-" + std::to_string(i)));
    }
    return names;
  };
  const auto joined = [](std::initializer_list<Names> parts) {
    Names out;
    for (const Names& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
  };
  const Names cases[] = {
      numbered(5, 25, 1),
      joined({numbered(50, 60, 1), numbered(5, 8, 1), numbered(40, 45, 1)}),
      joined({numbered(1, 9, 2), numbered(0, 9, 2), numbered(3, 6, 1), numbered(8, 9, 1)}),
      joined({numbered(1, 4, 1), numbered(1, 4, 1), numbered(3, 3, 1), numbered(0, 1, 1)}),
      joined({numbered(1, 2, 1), numbered(1, 2, 1), numbered(2, 3, 1), numbered(2, 3, 1)}),
      numbered(15, 0, -1),
      numbered(17, 0, -1),
      numbered(40, 0, -1),
      joined({numbered(0, 10, 1), numbered(0, 10, 1), numbered(0, 10, 1), numbered(0, 10, 1),
              numbered(0, 10, 1), numbered(0, 10, 1), numbered(0, 10, 1), numbered(0, 10, 1),
              numbered(0, 10, 1), numbered(0, 10, 1), numbered(0, 10, 1), numbered(0, 10, 1),
              numbered(0, 10, 1), numbered(0, 10, 1), numbered(0, 10, 1), numbered(0, 10, 1),
              numbered(0, 10, 1)}),
  };
  for (const Names& given : cases) {
    kube::ContextBatch batch;
    batch.namespaces = given;
    std::vector<std::string_view> storage;
    const auto got = batch.SortedNamespaces(storage);
    EXPECT_EQ(Names(got.begin(), got.end()), sortedOnce(given)) << ::testing::PrintToString(given);
    // Sorted in place, the batch holds the same list.
    batch.SortNamespaces();
    EXPECT_EQ(batch.namespaces, sortedOnce(given)) << ::testing::PrintToString(given);
  }
}

}  // namespace
