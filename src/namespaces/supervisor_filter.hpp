// Keeping the namespaces whose control plane is the Supervisor that was asked.
#pragma once

#include <string_view>
#include <vector>

#include "namespaces/supervisor_namespace.hpp"
#include "runtime/config/types.hpp"

namespace namespaces {

// The records of `records` (in order) whose master host or first DNS name equals the host name
// of `context`'s endpoint, logging "Namespace %s: Host %s matches" for each at debug level. An
// endpoint that is not a URL logs "Unable to parse the Supervisor hostname %s" and keeps none.
std::vector<KrelsoSupervisorNamespace> GetFilteredNamespaces(
    const runtime::Context& context, std::vector<KrelsoSupervisorNamespace> records);

// Logs "Namespace <ns>: Host <target> matches" at debug level: the filter kept `ns`.
void logHostMatch(std::string_view ns, std::string_view target);

// Whether GetFilteredNamespaces keeps `record` for the host name `target`: its master host or
// first DNS name equals it.
bool ControlPlaneMatches(const KrelsoSupervisorNamespace& record, std::string_view target);

// True when `masterHost` or `firstDNSName` equals `target`, byte for byte (no case folding, no
// name resolution).
bool controlPlaneHostMatchesTarget(std::string_view masterHost, std::string_view firstDNSName,
                                   std::string_view target);

}  // namespace namespaces
