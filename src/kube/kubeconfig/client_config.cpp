/*
 * Turns a loaded kubeconfig and a caller's overrides into the one cluster, user and namespace that
 * a client is built from. LoadClientConfig reads the document and hands it to SelectClientConfig,
 * which settles the context first, because the cluster, user and namespace fall back to that
 * context's fields. ResolveReference and ResolveExecCommand stand apart from the selection and
 * work on a base directory such as the one KubeconfigDir finds.
 */
#include "kube/kubeconfig/client_config.hpp"

#include "kube/kubeconfig/kubeconfig.hpp"

namespace kube {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNoConfiguration =
    "invalid configuration: no configuration has been provided, try setting KUBERNETES_MASTER "
    "environment variable";

}  // namespace

fs::path KubeconfigDir(const Kubeconfig& config) {
  std::error_code ec;
  // Without a location the working directory stands in; if that cannot be determined either, the
  // result is an empty path, not an error.
  if (config.location.empty()) return fs::current_path(ec);
  // Lexically absolute: the directory of the path as given, not of a symlink's target.
  fs::path absolute = fs::absolute(config.location, ec);
  // The file name is cut off: "conf/dev" given while in /home/u yields /home/u/conf.
  return (ec ? config.location : absolute).parent_path();
}

fs::path ResolveReference(const fs::path& baseDir, const std::string& reference) {
  // Joining an empty reference would yield the base directory itself, so an unset field would look
  // like a set one.
  if (reference.empty()) return {};
  // Cleaned like a path join ("dir/./x" -> "dir/x"), as kubectl cleans it: it shows up in
  // messages.
  return (baseDir / reference).lexically_normal();
}

std::string ResolveExecCommand(const fs::path& baseDir, const std::string& command) {
  if (command.find('/') == std::string::npos) return command;
  return ResolveReference(baseDir, command).string();
}

base::Result<ClientConfigSelection> SelectClientConfig(const Kubeconfig& config,
                                                       const ClientConfigOverrides& overrides) {
  ClientConfigSelection sel;
  sel.baseDir = KubeconfigDir(config);
  sel.contextName = overrides.context.empty() ? config.currentContext : overrides.context;
  bool contextFound = false;
  if (!sel.contextName.empty()) {
    if (const auto found = config.contexts.Find(sel.contextName)) {
      sel.context = config.contexts.ToContext(*found);
      contextFound = true;
    } else if (!overrides.context.empty()) {
      // An overridden name fails at once; a missing current-context waits until the cluster and
      // user overrides have been checked, so their errors come first.
      return base::Fail("context \"" + sel.contextName + "\" does not exist");
    }
  }

  sel.clusterName = overrides.cluster.empty() ? sel.context.cluster : overrides.cluster;
  auto cluster = config.clusters.find(sel.clusterName);
  if (!overrides.cluster.empty() && cluster == config.clusters.end()) {
    return base::Fail("cluster \"" + overrides.cluster + "\" does not exist");
  }
  sel.authInfoName = overrides.authInfo.empty() ? sel.context.authInfo : overrides.authInfo;
  auto user = config.authInfos.find(sel.authInfoName);
  if (!overrides.authInfo.empty() && user == config.authInfos.end()) {
    return base::Fail("auth info \"" + overrides.authInfo + "\" does not exist");
  }
  if (user != config.authInfos.end()) sel.authInfo = user->second;

  // Overrides for cluster and user do not make up for a current-context that names nothing: the
  // selection still fails.
  if (!sel.contextName.empty() && !contextFound) {
    return base::Fail("invalid configuration: [context was not found for specified context: " +
                      sel.contextName + ", cluster has no server defined]");
  }
  if (cluster == config.clusters.end()) return base::Fail(kNoConfiguration);
  sel.cluster = cluster->second;
  if (sel.cluster.server.empty()) {
    return base::Fail("invalid configuration: no server found for cluster \"" + sel.clusterName +
                      "\"");
  }
  sel.namespace_ = !overrides.namespace_.empty()     ? overrides.namespace_
                   : !sel.context.namespace_.empty() ? sel.context.namespace_
                                                     : "default";
  return sel;
}

base::Result<ClientConfigSelection> LoadClientConfig(const fs::path& path,
                                                     const ClientConfigOverrides& overrides) {
  auto config = LoadKubeconfigFile(path);
  if (!config) return base::Fail(config.error());
  return SelectClientConfig(*config, overrides);
}

}  // namespace kube
