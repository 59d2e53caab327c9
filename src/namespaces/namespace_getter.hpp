// The request to the Supervisor's workload endpoint.
#pragma once

#include <memory>
#include <string>

#include "base/error.hpp"
#include "kube/rest/http_client.hpp"
#include "runtime/config/types.hpp"

namespace namespaces {

// The path of the workload endpoint on the Supervisor.
inline constexpr const char* kWorkloadsPath = "/xkb/workloads";

// Asks a Supervisor which namespaces the current user may use.
class NamespaceGetter {
 public:
  virtual ~NamespaceGetter() = default;
  // The body of a GET of "https://<endpoint host>:<port>/xkb/workloads" (`port` null: "443";
  // the endpoint's own scheme, port and path are not used). Fails with the endpoint's URL
  // parse error; "failed to lookup namespaces: <cause>" when no reply came; "received non-200
  // response from server: <status text>" for any status but 200 (both also logged).
  virtual base::Result<std::string> GetNamespaces(const runtime::Context& context,
                                                  const std::string* port) = 0;

  // The same request, with a 200 reply's body handed to `sink` piece by piece as it arrives
  // instead of being returned; fails like GetNamespaces, or with the sink's own error, which
  // stops the transfer. `sizeSink` (when given) first learns the size the reply announces.
  // The default hands over GetNamespaces' body in one piece.
  virtual base::Error StreamNamespaces(const runtime::Context& context, const std::string* port,
                                       const kube::BodySink& sink,
                                       const kube::SizeSink* sizeSink = nullptr) {
    auto body = GetNamespaces(context, port);
    if (!body) return body.error();
    if (sizeSink) (*sizeSink)(body->size());
    return sink(*body);
  }
};

// A getter sending its requests through `client` (borrowed; must outlive the getter).
std::unique_ptr<NamespaceGetter> NewNamespaceGetter(kube::HttpClient& client);

}  // namespace namespaces
