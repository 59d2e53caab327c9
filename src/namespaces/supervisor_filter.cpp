/*
 * Narrows decoded records to those served by the host in the context's endpoint.
 * GetFilteredNamespaces parses that host once, then tests each record through ControlPlaneMatches
 * and logs the ones it keeps.
 */
#include "namespaces/supervisor_filter.hpp"

#include "base/url.hpp"
#include "namespaces/supervisor_writeback.hpp"
#include "runtime/log/levelled_logger.hpp"

namespace namespaces {

bool controlPlaneHostMatchesTarget(std::string_view masterHost, std::string_view firstDNSName,
                                   std::string_view target) {
  return masterHost == target || firstDNSName == target;
}

bool ControlPlaneMatches(const KrelsoSupervisorNamespace& record, std::string_view target) {
  const auto& names = record.ControlPlaneDNSNames;
  // Only the first DNS name counts: names "a", "b" do not match target "b" unless the master host
  // does. The empty check keeps front() off an empty list.
  return controlPlaneHostMatchesTarget(record.MasterHost,
                                       names.empty() ? std::string_view() : names.front(), target);
}

void logHostMatch(std::string_view ns, std::string_view target) {
  runtime::GeneralLogger().Debugf("Namespace %s: Host %s matches",
                                  {std::string(ns), std::string(target)});
}

std::vector<KrelsoSupervisorNamespace> GetFilteredNamespaces(
    const runtime::Context& context, std::vector<KrelsoSupervisorNamespace> records) {
  const auto target = SupervisorTargetOf(context);
  const std::string endpoint = target ? target->endpoint : "";
  auto url = base::ParseUrl(endpoint);
  if (!url) {
    runtime::GeneralLogger().Errorf("Unable to parse the Supervisor hostname %s", {endpoint});
    return {};
  }
  // Kept records are compacted in place: a reply of many thousand records is not copied.
  std::size_t kept = 0;
  for (auto& record : records) {
    if (!ControlPlaneMatches(record, url->host)) continue;
    // Logged before the move below, which may empty the record's name.
    logHostMatch(record.Namespace, url->host);
    // If the second of three records is dropped, the third moves into slot 1 and `kept` ends at 2.
    // The test avoids moving a record onto itself.
    if (&records[kept] != &record) records[kept] = std::move(record);
    ++kept;
  }
  records.resize(kept);
  return records;
}

}  // namespace namespaces
