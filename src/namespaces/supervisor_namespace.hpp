// One namespace as the Supervisor's workload endpoint reports it.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "runtime/output/value.hpp"

namespace namespaces {

// A namespace the current user may use and the control plane that serves it. The member names
// of the workload reply and of the JSON/YAML output are the keys below, in this order.
struct KrelsoSupervisorNamespace {
  std::string Namespace = {};                          // "namespace"
  std::string MasterHost = {};                         // "master_host"
  std::int64_t ControlPlaneAPIServerPort = 0;          // "control_plane_api_server_port"
  std::vector<std::string> ControlPlaneDNSNames = {};  // "control_plane_DNS_names"

  bool operator==(const KrelsoSupervisorNamespace&) const = default;

  // The JSON/YAML keys of the output writers, in order.
  static constexpr auto kRecordFields = std::tuple{
      runtime::Field{"namespace", &KrelsoSupervisorNamespace::Namespace},
      runtime::Field{"master_host", &KrelsoSupervisorNamespace::MasterHost},
      runtime::Field{"control_plane_api_server_port",
                     &KrelsoSupervisorNamespace::ControlPlaneAPIServerPort},
      runtime::Field{"control_plane_DNS_names", &KrelsoSupervisorNamespace::ControlPlaneDNSNames}};
};

// The member names of a record in the workload reply (the same keys as kRecordFields).
inline constexpr const char* kNamespaceKey = "namespace";
inline constexpr const char* kMasterHostKey = "master_host";
inline constexpr const char* kPortKey = "control_plane_api_server_port";
inline constexpr const char* kDNSNamesKey = "control_plane_DNS_names";

// The records in the debug form "[{Namespace:a MasterHost:h ControlPlaneAPIServerPort:6443
// ControlPlaneDNSNames:[x y]} ...]".
std::string FormatNamespaces(const std::vector<KrelsoSupervisorNamespace>& records);

}  // namespace namespaces
