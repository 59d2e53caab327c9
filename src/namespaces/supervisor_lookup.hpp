// The Supervisor namespace lookup: asks the Supervisor's workload endpoint which namespaces the
// user may use, prints them, and writes one kubeconfig context per namespace.
#pragma once

#include <ostream>
#include <string_view>

#include "base/error.hpp"
#include "runtime/config/types.hpp"

namespace namespaces {

// Looks up the namespaces of the Supervisor that `context` points at (its endpoint and
// kubeconfig), on `port`, prints them to `out` in `outputFormat` ("" = plain list, "table",
// "json", "yaml"), then adds a kubeconfig context per namespace. Fails with the first error.
base::Error RefreshXKBSupervisorNamespaces(runtime::Context& context, std::string_view port,
                                           std::ostream& out, std::string_view outputFormat);

}  // namespace namespaces
