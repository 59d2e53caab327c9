// Decoding the workload endpoint's reply.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "namespaces/supervisor_namespace.hpp"

namespace namespaces {

// Turns a reply body into records.
class NamespaceParser {
 public:
  virtual ~NamespaceParser() = default;
  // The records of `body`, a JSON array of objects (`null` gives an empty list). Missing
  // members stay empty or zero, unknown members are ignored. Fails with the decoder's message
  // on bad JSON, a non-array body, or a member of the wrong type (naming element and member).
  // May enlarge `body`'s capacity (the decoder reads a little past the end); content unchanged.
  virtual base::Result<std::vector<KrelsoSupervisorNamespace>> ParseNamespaces(
      std::string& body) const = 0;
};

// The production parser (stateless).
std::unique_ptr<NamespaceParser> NewNamespaceParser();

}  // namespace namespaces
