// The project namespace listing of an orbal context.
#pragma once

#include <memory>
#include <ostream>
#include <string_view>

#include "base/error.hpp"
#include "runtime/config/types.hpp"

namespace namespaces {

// Lists the supervisor-namespace resources of the Kubernetes API server of `context`'s parent
// context, page by page, and prints each namespace with its project to `out` in
// `outputFormat` ("" = plain list, "table", "json", "yaml"). Fails with the first error.
base::Error RefreshZARNANamespaces(runtime::Context& context, std::ostream& out,
                                   std::string_view outputFormat);

// The context whose kubeconfig serves `context`'s project namespaces: the CLI context named by
// its "parentContextName" metadata (read from the configuration file), else `context` itself.
// Fails with the store's error, or when "parentContextName" is not a string.
base::Result<std::shared_ptr<const runtime::Context>> getParentContext(
    const runtime::Context& context);

}  // namespace namespaces
