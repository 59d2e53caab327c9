// A quick reader for the contexts list in the one form that kubectl and this program write:
//
//   - context:
//       cluster: <cluster>
//       namespace: <namespace>      (may be absent)
//       user: <user>
//     name: <name>
//
// with every value a plain word that reads as itself. Read through the YAML tree, a kubeconfig
// of 750,000 contexts cost about 13,000 instructions a context, 60% of a repeat run's. With this
// reader a document of 100,000 contexts loads in 24 ms instead of 127 ms (bench/
// kubeconfig_bench.cpp, BM_Load against BM_LoadIndented, whose list the reader leaves to the
// tree). Whatever it does not recognise is left to the YAML tree.
#pragma once

#include <string_view>
#include <vector>

namespace kube {

struct ContextLine {
  std::string_view name, cluster, authInfo, namespace_;  // views of the text read
};

// The items of `text`, a part of a block contexts list starting at an item, into `out`
// (cleared first); false, with `out` unspecified, unless every line has the form above.
bool ReadContextLines(std::string_view text, std::vector<ContextLine>& out);

}  // namespace kube
