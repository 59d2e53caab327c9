#include "namespaces/supervisor_namespace.hpp"

#include <algorithm>

namespace namespaces {

NamespaceList::NamespaceList(const std::vector<KrelsoSupervisorNamespace>& records) {
  Reserve(records.size());
  for (const auto& record : records) Add(record);
}

void NamespaceList::Reserve(std::size_t records) {
  starts_.reserve(records);
  planeOf_.reserve(records);
  // Names as long as those so far (or 16 bytes each before the first).
  names_.reserve(records * (empty() ? 16 : names_.size() / size() + 1));
}

void NamespaceList::Add(const KrelsoSupervisorNamespace& record) {
  const auto same = [&record](const Plane& plane) {
    return plane.host == record.MasterHost && plane.port == record.ControlPlaneAPIServerPort &&
           plane.dnsNames == record.ControlPlaneDNSNames;
  };
  // A reply names few control planes, nearly always the one of the record before: that one is
  // tried first, then the others while they are few (past that, a plane that is not the one
  // before is added again, which costs room but not a search through them all).
  std::size_t plane = empty() ? 0 : planeOf_.back();
  if (planes_.empty() || !same(planes_[plane])) {
    constexpr std::size_t kFewPlanes = 64;
    plane = planes_.size() <= kFewPlanes
                ? static_cast<std::size_t>(std::ranges::find_if(planes_, same) - planes_.begin())
                : planes_.size();
    if (plane == planes_.size()) {
      planes_.push_back(
          {record.MasterHost, record.ControlPlaneAPIServerPort, record.ControlPlaneDNSNames});
    }
  }
  starts_.push_back(names_.size());
  planeOf_.push_back(static_cast<std::uint32_t>(plane));
  names_ += record.Namespace;
}

NamespaceList::Record NamespaceList::operator[](std::size_t i) const {
  const Plane& plane = planes_[planeOf_[i]];
  return {NamespaceAt(i), plane.host, plane.port, plane.dnsNames};
}

std::vector<KrelsoSupervisorNamespace> NamespaceList::Records() const {
  std::vector<KrelsoSupervisorNamespace> records;
  records.reserve(size());
  for (std::size_t i = 0; i < size(); ++i) {
    const Record r = (*this)[i];
    records.push_back({std::string(r.Namespace),
                       std::string(r.MasterHost),
                       r.ControlPlaneAPIServerPort,
                       {r.ControlPlaneDNSNames.begin(), r.ControlPlaneDNSNames.end()}});
  }
  return records;
}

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
