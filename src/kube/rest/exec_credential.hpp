// Exec credential plugins (client.authentication.k8s.io v1 and v1beta1): running the command,
// reading the ExecCredential it prints, and caching the credential per process.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "kube/rest/rest_config.hpp"

namespace kube {

// What a plugin returned.
struct ExecCredential {
  std::string token = {};    // status.token
  std::string certPem = {};  // status.clientCertificateData (PEM text)
  std::string keyPem = {};   // status.clientKeyData (PEM text)
  std::optional<std::chrono::system_clock::time_point> expiry = {};  // expirationTimestamp
};

// Checks the exec stanza of `config` as kubectl does; failures are the messages listed at
// RestConfigFromSelection (apiVersion or interactiveMode missing, bad apiVersion or mode).
base::Error ValidateExecConfig(const ExecPluginConfig& config);

// The KUBERNETES_EXEC_INFO value for `config` (compact JSON; with provideClusterInfo the
// cluster comes before "interactive").
std::string ExecInfoJson(const ExecPluginConfig& config, bool interactive);

// Parses a plugin's standard output. Errors:
//   decoding stdout: <reason>
//   exec plugin is configured to use API version A, plugin returned version B
//   exec plugin didn't return a status field
//   exec plugin didn't return a token or cert/key pair
//   exec plugin returned only certificate or key, not both
//   decoding stdout: exec plugin PLUGIN returned a bad expirationTimestamp: <reason>
// `plugin` names the plugin's command in messages. An expiry past the system clock's range is
// kept as the clock's last (or first) point.
base::Result<ExecCredential> ParseExecCredential(const std::string& apiVersion,
                                                 const std::string& stdoutText,
                                                 std::string_view plugin = {});

// Runs the plugin and returns its credential, caching it for the process until it expires.
class ExecAuthenticator {
 public:
  explicit ExecAuthenticator(ExecPluginConfig config) : config_(std::move(config)) {}

  // The cached credential, or a fresh one from running the plugin. Errors begin with
  // "getting credentials: " and are the plugin's failure in kubectl's words:
  //   exec: executable NAME not found  (+ the help text and the installHint)
  //   exec: executable PATH failed with exit code N
  //   exec plugin cannot support interactive mode: standard input is not a terminal
  //   and ParseExecCredential's.
  base::Result<ExecCredential> Get();

  // Forgets the cached credential (after a 401), so the next Get runs the plugin again.
  void Invalidate();

 private:
  ExecPluginConfig config_;
};

}  // namespace kube
