// The production `getter`: the configuration store and the two real lookups.
#pragma once

#include "namespaces/getter.hpp"

namespace namespaces {

// Forwards each operation to the real component; the lookups print in the current
// `--output` format (getSettings().outputFormat).
class realGetter : public getter {
 public:
  base::Result<std::shared_ptr<runtime::Context>> getCurrentContext(
      const runtime::ContextType& contextType) override;
  base::Error refreshZARNANamespaces(runtime::Context& context, std::ostream& out) override;
  base::Error refreshXKBSupervisorNamespaces(runtime::Context& context, std::string_view port,
                                             std::ostream& out) override;
};

}  // namespace namespaces
