// What the `get` run hook needs from the configuration store and the two lookups, as a small
// interface so that tests can replace them.
#pragma once

#include <memory>
#include <ostream>
#include <string_view>

#include "base/error.hpp"
#include "runtime/config/types.hpp"

namespace namespaces {

class getter {
 public:
  virtual ~getter() = default;
  // The active context of `contextType`; the pointer shares ownership of the document it was
  // read from.
  virtual base::Result<std::shared_ptr<runtime::Context>> getCurrentContext(
      const runtime::ContextType& contextType) = 0;
  // Lists the project namespaces of an orbal `context` to `out`.
  virtual base::Error refreshZARNANamespaces(runtime::Context& context, std::ostream& out) = 0;
  // Looks up the Supervisor namespaces of a kubernetes `context` on `port`, printing to `out`.
  virtual base::Error refreshXKBSupervisorNamespaces(runtime::Context& context,
                                                     std::string_view port,
                                                     std::ostream& out) = 0;
};

}  // namespace namespaces
