// The records of the shared CLI configuration document. Every key is optional and left out of
// an encoded document when empty; optional records are nullable members.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/config/metadata_value.hpp"
#include "runtime/config/timestamp.hpp"

namespace runtime {

// The kind of a context. Values other than the two known ones are carried unchanged.
using ContextType = std::string;

inline constexpr std::string_view kContextTypeKubernetes = "kubernetes";
inline constexpr std::string_view kContextTypeOrbal = "orbal";
// The known context types, in the order the active-context queries visit them.
inline constexpr std::array<std::string_view, 2> kSupportedContextTypes = {kContextTypeKubernetes,
                                                                           kContextTypeOrbal};

// Credentials for a `GlobalServer` (keys issuer, userName, permissions, accessToken, IDToken,
// refresh_token, expiration, type). The tokens are live secrets: never print or log them.
struct GlobalServerAuth {
  std::string Issuer = {};
  std::string UserName = {};
  std::vector<std::string> Permissions = {};
  std::string AccessToken = {};
  std::string IDToken = {};
  std::string RefreshToken = {};
  std::optional<Timestamp> Expiration = {};  // absent: no expiration recorded
  std::string Type = {};                     // the JSON form always carries "type"

  bool operator==(const GlobalServerAuth&) const = default;
};

// A server reached by URL and credentials (keys endpoint, auth).
struct GlobalServer {
  std::string Endpoint = {};
  GlobalServerAuth Auth = {};

  bool operator==(const GlobalServer&) const = default;
};

// A Kubernetes cluster reached through a kubeconfig file (keys endpoint, path, context).
struct ClusterServer {
  std::string Endpoint = {};  // may be empty: the kubeconfig's cluster server is used then
  std::string Path = {};      // kubeconfig file
  std::string Context = {};   // context name inside that kubeconfig

  bool operator==(const ClusterServer&) const = default;
};

// One named context (keys name, contextType, globalOpts, clusterOpts, additionalMetadata).
// Metadata read by the namespaces commands: "isFerrowEndpoint" (boolean) and
// "parentContextName" (string).
struct Context {
  std::string Name = {};
  ::runtime::ContextType ContextType = {};
  std::optional<GlobalServer> GlobalOpts = {};
  std::optional<ClusterServer> ClusterOpts = {};
  std::map<std::string, MetadataValue> AdditionalMetadata = {};

  bool operator==(const Context&) const = default;
};

// Feature name -> value text (read as a boolean only by IsConfigFeatureActivated).
using FeatureMap = std::map<std::string, std::string>;

// Feature flags by plugin name and environment settings (keys features, env).
struct ClientOptions {
  std::optional<std::map<std::string, FeatureMap>> Features = {};  // absent unless in the file
  std::optional<std::map<std::string, std::string>> Env = {};      // absent unless in the file

  bool operator==(const ClientOptions&) const = default;
};

// Telemetry settings of the parent CLI (key source).
struct TelemetryOptions {
  std::string Source = {};

  bool operator==(const TelemetryOptions&) const = default;
};

// Discovery records (keys as the lower-camel field names; KubeConfigBytes is kubeConfigBytes).
struct OCIDiscovery {
  std::string Name = {};
  std::string Image = {};

  bool operator==(const OCIDiscovery&) const = default;
};
struct GenericRESTDiscovery {
  std::string Name = {};
  std::string Endpoint = {};
  std::string BasePath = {};

  bool operator==(const GenericRESTDiscovery&) const = default;
};
struct KubernetesDiscovery {
  std::string Name = {};
  std::string Path = {};
  std::string Context = {};
  std::string KubeConfigBytes = {};  // raw bytes of kubeconfig content
  std::string Version = {};

  bool operator==(const KubernetesDiscovery&) const = default;
};
struct LocalDiscovery {
  std::string Name = {};
  std::string Path = {};

  bool operator==(const LocalDiscovery&) const = default;
};

// One plugin discovery source (keys oci, rest, k8s, local).
struct PluginDiscovery {
  std::optional<OCIDiscovery> OCI = {};
  std::optional<GenericRESTDiscovery> REST = {};
  std::optional<KubernetesDiscovery> Kubernetes = {};
  std::optional<LocalDiscovery> Local = {};

  bool operator==(const PluginDiscovery&) const = default;
};

// Options of the parent CLI (keys ceipOptIn, discoverySources, cliId, telemetry).
struct CoreCliOptions {
  std::string CEIPOptIn = {};
  std::vector<PluginDiscovery> DiscoverySources = {};
  std::string CliID = {};
  std::optional<::runtime::TelemetryOptions> TelemetryOptions = {};

  bool operator==(const CoreCliOptions&) const = default;
};

// Certificate settings of one host (keys host, caCertData, insecure, skipCertVerify); the two
// switches are text.
struct Cert {
  std::string Host = {};
  std::string CACertData = {};
  std::string Insecure = {};
  std::string SkipCertVerify = {};

  bool operator==(const Cert&) const = default;
};

}  // namespace runtime
