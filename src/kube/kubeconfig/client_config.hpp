// Choosing the context, cluster and user a client uses from a kubeconfig, with kubectl's
// errors. Pure: reads no files (the HTTP layer resolves and reads file references).
#pragma once

#include <filesystem>
#include <string>

#include "base/error.hpp"
#include "kube/kubeconfig/model.hpp"

namespace kube {

// Explicit choices that beat the kubeconfig's own (kubectl's --context, --cluster, --user,
// --namespace). Empty = not overridden.
struct ClientConfigOverrides {
  std::string context = {};
  std::string cluster = {};
  std::string authInfo = {};
  std::string namespace_ = {};
};

// What a client is built from: the chosen entries, copied out of the document.
struct ClientConfigSelection {
  std::string contextName = {};  // "" when the document names no context
  Context context = {};
  std::string clusterName = {};
  Cluster cluster = {};
  std::string authInfoName = {};
  AuthInfo authInfo = {};       // empty (anonymous) when the context names no known user
  std::string namespace_ = {};  // override, else the context's, else "default"
  // Directory that relative file references resolve against (see KubeconfigDir).
  std::filesystem::path baseDir = {};
};

// Picks the context (override, else current-context), then its cluster and user (overrides
// first). Fails, in the words kubectl's users know, with:
//   context "X" does not exist            (overridden context missing)
//   cluster "X" does not exist            (overridden cluster missing)
//   auth info "X" does not exist          (overridden user missing)
//   invalid configuration: [context was not found for specified context: X, cluster has no
//     server defined]                     (current-context names a missing context)
//   invalid configuration: no configuration has been provided, try setting
//     KUBERNETES_MASTER environment variable   (no context, or its cluster is missing)
//   invalid configuration: no server found for cluster "X"   (cluster without server)
base::Result<ClientConfigSelection> SelectClientConfig(const Kubeconfig& config,
                                                       const ClientConfigOverrides& overrides = {});

// Loads the file at `path` and selects from it (the explicit-file, non-interactive client
// configuration). Load errors are LoadKubeconfigFile's.
base::Result<ClientConfigSelection> LoadClientConfig(const std::filesystem::path& path,
                                                     const ClientConfigOverrides& overrides = {});

}  // namespace kube
