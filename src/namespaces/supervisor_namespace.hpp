// One namespace as the Supervisor's workload endpoint reports it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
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

// The records one lookup keeps, held compactly: the namespace names back to back in one
// buffer, and the control planes (host, port, DNS names), which the namespaces one Supervisor
// serves share, in a small table of the distinct ones that each record indexes. A million
// records then cost 12 bytes each besides their names, instead of a record of strings and a
// list each.
class NamespaceList {
 public:
  // One record's fields, viewing the list (valid while it lives and is not added to).
  struct Record {
    std::string_view Namespace;
    std::string_view MasterHost;
    std::int64_t ControlPlaneAPIServerPort = 0;
    std::span<const std::string> ControlPlaneDNSNames;
  };

  NamespaceList() = default;
  explicit NamespaceList(const std::vector<KrelsoSupervisorNamespace>& records);

  void Add(const KrelsoSupervisorNamespace& record);
  // Room for `records` records (a hint).
  void Reserve(std::size_t records);

  std::size_t size() const { return planeOf_.size(); }
  bool empty() const { return planeOf_.empty(); }
  std::size_t capacity() const { return planeOf_.capacity(); }
  Record operator[](std::size_t i) const;
  std::string_view NamespaceAt(std::size_t i) const {
    const std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] : names_.size();
    return std::string_view(names_).substr(starts_[i], end - starts_[i]);
  }
  // Which control plane record `i` names: records of one number name the same host, port and
  // DNS names, and (while the list holds few planes) records of different numbers do not.
  std::uint32_t PlaneAt(std::size_t i) const { return planeOf_[i]; }
  // The records as whole values, for the writers that need them.
  std::vector<KrelsoSupervisorNamespace> Records() const;

 private:
  struct Plane {
    std::string host;
    std::int64_t port = 0;
    std::vector<std::string> dnsNames;
  };
  // The names lie back to back: record i's runs from starts_[i] to the next record's start.
  std::string names_;
  std::vector<std::uint64_t> starts_;
  std::vector<std::uint32_t> planeOf_;  // index in planes_, for each record
  std::vector<Plane> planes_;
};

// The records in the debug form "[{Namespace:a MasterHost:h ControlPlaneAPIServerPort:6443
// ControlPlaneDNSNames:[x y]} ...]".
std::string FormatNamespaces(const std::vector<KrelsoSupervisorNamespace>& records);

}  // namespace namespaces
