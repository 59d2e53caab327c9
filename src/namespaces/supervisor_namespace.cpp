#include "namespaces/supervisor_namespace.hpp"

namespace namespaces {

std::string FormatNamespaces(const std::vector<KrelsoSupervisorNamespace>& records) {
  std::string out = "[";
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto& r = records[i];
    if (i > 0) out += ' ';
    out += "{Namespace:" + r.Namespace + " MasterHost:" + r.MasterHost +
           " ControlPlaneAPIServerPort:" + std::to_string(r.ControlPlaneAPIServerPort) +
           " ControlPlaneDNSNames:[";
    for (std::size_t j = 0; j < r.ControlPlaneDNSNames.size(); ++j) {
      if (j > 0) out += ' ';
      out += r.ControlPlaneDNSNames[j];
    }
    out += "]}";
  }
  out += "]";
  return out;
}

}  // namespace namespaces
