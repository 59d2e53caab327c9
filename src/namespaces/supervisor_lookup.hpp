// The Supervisor namespace lookup: asks the Supervisor's workload endpoint which namespaces the
// user may use, prints them, and writes one kubeconfig context per namespace.
#pragma once

#include <ostream>
#include <string_view>

#include "base/error.hpp"
#include "kube/kubeconfig/kubeconfig.hpp"
#include "kube/rest/http_client.hpp"
#include "namespaces/supervisor_writeback.hpp"

namespace namespaces {

// The path of the workload endpoint on the Supervisor.
inline constexpr const char* kWorkloadsPath = "/xkb/workloads";

// Asks a Supervisor's workload endpoint through the HTTP client it was made with.
class NamespaceGetter {
 public:
  explicit NamespaceGetter(kube::HttpClient& client) : client_(client) {}

  // GET "https://<target's endpoint host>:<port>/xkb/workloads" (the endpoint's own scheme, port
  // and path are not used); a 200 reply's body goes to `sink` piece by piece as it arrives, after
  // `sizeSink` learnt the size the reply announces (when it announces one). Fails with the
  // endpoint's URL parse error; "failed to lookup namespaces: <cause>" when no reply came;
  // "received non-200 response from server: <status text>" for any status but 200 (both also
  // logged); the read error unchanged when a 200 reply breaks off; or the sink's own error, which
  // stops the transfer.
  base::Error GetNamespaces(const SupervisorTarget& target, std::string_view port,
                            const kube::BodySink& sink, const kube::SizeSink& sizeSink);

 private:
  kube::HttpClient& client_;
};

// Looks up the namespaces of the Supervisor `target` points at (its endpoint, and `kubeconfig`,
// its kubeconfig as loaded), on `port`, prints them to `out` in `outputFormat` ("" = plain list,
// "table", "json", "yaml"), then adds a kubeconfig context per namespace as `writeBack` says.
// Fails with the first error.
base::Error RefreshXKBSupervisorNamespaces(const SupervisorTarget& target,
                                           const kube::KubeconfigFile& kubeconfig,
                                           std::string_view port, std::ostream& out,
                                           std::string_view outputFormat,
                                           const WriteBackOptions& writeBack = {});

}  // namespace namespaces
