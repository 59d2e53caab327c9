/*
 * Binds the `getter` interface to the configuration store and the two listing functions, passing
 * results and errors back unchanged and keeping no state between calls.
 */
#include "namespaces/real_getter.hpp"

#include "namespaces/get_command.hpp"
#include "namespaces/project_listing.hpp"
#include "namespaces/supervisor_lookup.hpp"
#include "runtime/config/store.hpp"

namespace namespaces {

base::Result<std::shared_ptr<runtime::Context>> realGetter::getCurrentContext(
    const runtime::ContextType& contextType) {
  return runtime::GetActiveContext(contextType);
}

base::Error realGetter::refreshZARNANamespaces(runtime::Context& context, std::ostream& out) {
  // The settings are read on each call, so the output format in force at that moment applies.
  return RefreshZARNANamespaces(context, out, getSettings().outputFormat);
}

base::Error realGetter::refreshXKBSupervisorNamespaces(runtime::Context& context,
                                                       std::string_view port, std::ostream& out) {
  return RefreshXKBSupervisorNamespaces(context, port, out, getSettings().outputFormat);
}

}  // namespace namespaces
