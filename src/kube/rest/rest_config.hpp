// The REST configuration: everything needed to talk to one API server, resolved from a
// kubeconfig (server URL, TLS material as PEM bytes, proxy, credentials, identity headers).
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "kube/kubeconfig/kubeconfig.hpp"

namespace kube {

// TLS settings of the connection to the server. PEM bytes, already read from files.
struct TlsClientConfig {
  std::string caPem = {};       // trusted roots; "" = the system's (a CA replaces them)
  bool insecure = false;        // insecure-skip-tls-verify
  std::string serverName = {};  // tls-server-name: SNI and the name verified; "" = URL host
  std::string certPem = {};     // client certificate (PEM), "" = none
  std::string keyPem = {};      // its key (PEM)
};

// "as", "as-uid", "as-groups", "as-user-extra".
struct Impersonation {
  std::string user = {};
  std::string uid = {};
  std::vector<std::string> groups = {};
  std::map<std::string, std::vector<std::string>> extra = {};
};

// What an exec credential plugin needs to run, with its command already resolved.
struct ExecPluginConfig {
  ExecConfig exec = {};  // from the user stanza; exec.command resolved (see ResolveExecCommand)
  std::string userName = {};  // the auth info's name, for messages
  Cluster cluster = {};       // the cluster, for KUBERNETES_EXEC_INFO when provideClusterInfo
};

struct RestConfig {
  // Server URL without query or fragment and without a trailing "/", its path prefix kept:
  // "https://h:8443/k8s/clusters/c1". A scheme-less server is taken as http.
  std::string host = {};
  TlsClientConfig tls = {};
  std::string proxyUrl = {};         // "" = HTTPS_PROXY/HTTP_PROXY/NO_PROXY apply
  bool disableCompression = false;   // false: ask for gzip
  std::string bearerToken = {};      // "token"
  std::string bearerTokenFile = {};  // "tokenFile", resolved; beats bearerToken
  std::string username = {};         // basic auth
  std::string password = {};
  Impersonation impersonate = {};
  std::optional<ExecPluginConfig> exec = {};  // only when no token, tokenFile, basic or cert
  std::string authProvider = {};              // name of a configured auth-provider ("" = none)
  std::string userAgent = {};                 // "" = DefaultUserAgent()
  std::string accept = "application/json";
  std::string clusterName = {};   // for messages
  std::string authInfoName = {};  // for messages
  // Bound on the TCP connect plus TLS handshake (kubectl allows 30 s to dial plus 10 s of
  // handshake).
  std::chrono::milliseconds connectTimeout = std::chrono::seconds(30);
  // Once a request is sent, a server that sends nothing for `stallTimeout` is given up on,
  // however far into its reply; there is no overall deadline, so a large list may take as long
  // as it keeps arriving.
  std::chrono::seconds stallTimeout = std::chrono::seconds(30);
};

// "<program>/<version> (linux/<arch>) kubernetes/<commit7>", program = this executable's name.
std::string DefaultUserAgent();

// Builds the REST configuration from a selection (see SelectClientConfig): reads the files it
// names (relative to selection.baseDir) and validates the user and cluster with kubectl's
// messages, prefixed "invalid configuration: " (several as "[a, b]"):
//   unable to read certificate-authority P for C due to open P: no such file or directory
//   client-key-data or client-key must be specified for U to use the clientCert authentication
//   method. more than one authentication method found for U; found [token basicAuth], only one is
//   allowed requesting uid, groups or user-extra for U without impersonating a user authProvider
//   cannot be provided in combination with an exec plugin for U apiVersion must be specified for U
//   to use exec authentication plugin interactiveMode must be specified for U to use exec
//   authentication plugin invalid 'proxy-url' "u" for cluster "c": unsupported scheme "ftp", must
//   be http, https, or socks5
base::Result<RestConfig> RestConfigFromSelection(const ClientConfigSelection& selection);

// The REST configuration of the kubeconfig file at `path`, using its current context, or
// `contextOverride` when not empty (a non-interactive client configuration with an explicit
// file). Load and selection errors are the kubeconfig layer's; then RestConfigFromSelection.
base::Result<RestConfig> RestConfigFromKubeconfig(const std::filesystem::path& path,
                                                  const std::string& contextOverride = "");
// The same from a kubeconfig already loaded (file references resolve against its location).
base::Result<RestConfig> RestConfigFromKubeconfig(const Kubeconfig& kubeconfig,
                                                  const std::string& contextOverride = "");

}  // namespace kube
