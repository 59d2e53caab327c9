// A fake Supervisor and Kubernetes API server behind one loopback HTTPS server with real TLS:
// the workload endpoint "/xkb/workloads", the paged list of supervisor-namespace resources
// with its field selector, the discovery documents kubectl asks for, bearer-token checks and
// Status errors. Used by the end-to-end tests, the demo and the benchmark.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/fake_supervisor.hpp"
#include "support/https_server.hpp"
#include "support/tls_material.hpp"

namespace support {

// What the fake answers; change it through FakeCluster::Update while the server runs.
struct FakeClusterConfig {
  std::string token = "s3cr3t-token";  // required bearer token ("" = no check)
  std::string apiGroup = "orbal.zarn.example";
  std::string workloadsBody = "[]";                     // the reply of /xkb/workloads
  std::optional<ServerResponse> workloadsFailure = {};  // answer this instead
  std::vector<FakeSvns> svns = {};                      // resources of the list endpoint
  // Answer every list request with this instead (a Status error, a truncated body...).
  std::optional<ServerResponse> listFailure = {};
  // > 0: the page that would start at this offset comes back empty, with a continue token.
  std::size_t emptyPageAt = 0;
};

class FakeCluster {
 public:
  // Serves on `address`:`port` (port 0: any free port) with a server certificate for
  // `address` from a fresh test CA.
  FakeCluster(const std::string& address, uint16_t port, FakeClusterConfig config = {});

  // Changes the answers (thread-safe).
  template <typename F>
  void Update(F change) {
    std::lock_guard<std::mutex> lock(mutex_);
    change(config_);
    workloads_.reset();
  }

  HttpsServer& Server() { return *server_; }
  const TlsMaterial& Tls() const { return tls_; }
  // "https://<address>:<port>" (brackets for IPv6).
  std::string Url() const { return server_->Url(); }

  // A kubeconfig whose one context `contextName` (also current) reaches this server with its CA
  // and bearer token; cluster and user are named "<contextName>-cluster"/"<contextName>-user".
  std::string Kubeconfig(const std::string& contextName) const;

 private:
  ServerResponse handle(const ServerRequest& request);

  TlsMaterial tls_;
  mutable std::mutex mutex_;
  FakeClusterConfig config_;
  // config_.workloadsBody as it is served: prepared before the first request and after each
  // change, so that a reply of many megabytes is not copied for each request.
  std::shared_ptr<const std::string> workloads_;
  std::unique_ptr<HttpsServer> server_;
};

// `data` in standard base64 with padding.
std::string Base64(const std::string& data);

}  // namespace support
