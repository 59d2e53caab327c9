/*
 * Turns the cluster and user chosen from a kubeconfig into the settings an HTTP client needs. Both
 * kubeconfig loaders end in RestConfigFromSelection, which first reads the certificate files and
 * checks the credentials and the proxy, gathering the problems into one list so that a user sees
 * them together. Only when that list is empty does it work out the server URL and fill in the rest
 * of the config.
 */
#include "kube/rest/rest_config.hpp"

#include <cctype>
#include <cerrno>

#include "base/build_info.hpp"
#include "base/file.hpp"
#include "base/url.hpp"
#include "kube/rest/exec_credential.hpp"

namespace kube {
namespace {

// Reads the `data` field or else the file it twins with; `what` and `owner` name it in errors.
base::Result<std::string> readPem(const std::string& data, const std::string& file,
                                  const std::filesystem::path& baseDir, const std::string& what,
                                  const std::string& owner) {
  // Inline data wins, and the file is then not even opened. With neither set the result is an
  // empty string and no error, which callers take as "not configured".
  if (!data.empty()) return data;
  if (file.empty()) return std::string();
  auto path = ResolveReference(baseDir, file);
  auto text = base::ReadFile(path);
  if (!text) {
    return base::Fail("unable to read " + what + " " + path.string() + " for " + owner +
                      " due to " + base::LowerCaseReason(text.error()).Message());
  }
  return *text;
}

// Server URL as kubectl normalises it: scheme added when missing, query and fragment
// dropped, the path prefix kept without a trailing "/".
base::Result<std::string> normaliseServer(const std::string& server, bool defaultTls) {
  std::string text = server;
  if (text.find("://") == std::string::npos) text = (defaultTls ? "https://" : "http://") + text;
  auto url = base::ParseServerUrl(text);
  if (!url) return base::Fail(url.error());
  // RestClient::Get appends a path that starts with "/" straight to this URL, so a query left here
  // would end up in the middle of the request and a trailing slash would be doubled. A path of
  // "/k8s//" is cut to "/k8s", and "/" to nothing.
  url->query.clear();
  url->fragment.clear();
  while (url->path.ends_with('/')) url->path.pop_back();
  return url->String();
}

// Appends to `problems` instead of returning at the first fault, so one call can report several.
// An empty list afterwards is what lets the caller go on.
void validateAuth(const AuthInfo& user, const std::string& name, bool hasCert, bool hasKey,
                  std::vector<std::string>& problems) {
  if (hasCert && !hasKey) {
    problems.push_back("client-key-data or client-key must be specified for " + name +
                       " to use the clientCert authentication method.");
  }
  if (hasKey && !hasCert) {
    problems.push_back("client-cert-data or client-cert must be specified for " + name +
                       " to use the clientCert authentication method.");
  }
  // A token and a token file count as one method, as do a user name and a password, so the list
  // holds two entries at most and the message below can name both by index. A client certificate
  // is not counted and may accompany either.
  std::vector<std::string> methods;
  if (!user.token.empty() || !user.tokenFile.empty()) methods.push_back("token");
  if (!user.username.empty() || !user.password.empty()) methods.push_back("basicAuth");
  if (methods.size() > 1) {
    problems.push_back("more than one authentication method found for " + name + "; found [" +
                       methods[0] + " " + methods[1] + "], only one is allowed");
  }
  if (user.impersonate.empty() &&
      (!user.impersonateUid.empty() || !user.impersonateGroups.empty() ||
       !user.impersonateUserExtra.empty())) {
    problems.push_back("requesting uid, groups or user-extra for " + name +
                       " without impersonating a user");
  }
  if (user.exec && user.authProvider) {
    problems.push_back("authProvider cannot be provided in combination with an exec plugin for " +
                       name);
  }
}

// No proxy is valid. Otherwise the URL must parse and carry one of three schemes; the shared
// prefix names the cluster in both kinds of error.
base::Error validateProxy(const std::string& proxy, const std::string& cluster) {
  if (proxy.empty()) return {};
  std::string prefix = "invalid 'proxy-url' \"" + proxy + "\" for cluster \"" + cluster + "\": ";
  auto url = base::ParseServerUrl(proxy);
  if (!url) return base::Error(prefix + url.error().Message());
  if (url->scheme != "http" && url->scheme != "https" && url->scheme != "socks5") {
    return base::Error(prefix + "unsupported scheme \"" + url->scheme +
                       "\", must be http, https, or socks5");
  }
  return {};
}

}  // namespace

std::string DefaultUserAgent() {
  // glibc sets this name from argv[0] without its directories.
  std::string program = program_invocation_short_name ? program_invocation_short_name : "";
  if (program.empty()) program = "unknown";
  std::string version = base::build::kVersion;
  std::string commit = base::build::kBuildSHA;
  // A full commit hash is cut to its first seven characters; a shorter one is kept as it is.
  if (commit.size() > 7) commit.resize(7);
  if (commit.empty()) commit = "unknown";
  return program + "/" + version + " (linux/" + base::build::kBinaryArch + ") kubernetes/" + commit;
}

base::Result<RestConfig> RestConfigFromSelection(const ClientConfigSelection& selection) {
  const Cluster& cluster = selection.cluster;
  const AuthInfo& user = selection.authInfo;
  const std::string& userName = selection.authInfoName;
  std::vector<std::string> problems;
  RestConfig config;
  config.clusterName = selection.clusterName;
  config.authInfoName = userName;

  auto ca = readPem(cluster.certificateAuthorityData, cluster.certificateAuthority,
                    selection.baseDir, "certificate-authority", selection.clusterName);
  // A failed read is noted and the work goes on, so `ca`, `cert` and `key` may hold errors until
  // the check of `problems` further down. Nothing before it may dereference them untested.
  if (!ca) problems.push_back(ca.error().Message());
  auto cert = readPem(user.clientCertificateData, user.clientCertificate, selection.baseDir,
                      "client-cert", userName);
  if (!cert) problems.push_back(cert.error().Message());
  auto key = readPem(user.clientKeyData, user.clientKey, selection.baseDir, "client-key", userName);
  if (!key) problems.push_back(key.error().Message());
  // Judged by the fields and not by the text read: an unreadable certificate file is then reported
  // as unreadable only, and not as a missing certificate too.
  bool hasCert = !user.clientCertificateData.empty() || !user.clientCertificate.empty();
  bool hasKey = !user.clientKeyData.empty() || !user.clientKey.empty();
  validateAuth(user, userName, hasCert, hasKey, problems);
  if (auto err = validateProxy(cluster.proxyUrl, selection.clusterName)) {
    problems.push_back(err.Message());
  }

  // Static credentials take precedence over the exec plugin, which is set up only without them. A
  // key alone need not be tested here, since validateAuth has already recorded it as a problem.
  bool hasOtherAuth = hasCert || !user.token.empty() || !user.tokenFile.empty() ||
                      !user.username.empty() || !user.password.empty();
  if (user.exec && !hasOtherAuth) {
    ExecPluginConfig exec{.exec = *user.exec, .userName = userName, .cluster = cluster};
    exec.exec.command = ResolveExecCommand(selection.baseDir, user.exec->command);
    // The plugin's copy of the cluster gets the CA text itself, even if the kubeconfig only named
    // a file. The test is needed because a failed read has not ended the function yet.
    if (ca) exec.cluster.certificateAuthorityData = *ca;
    if (auto err = ValidateExecConfig(exec)) problems.push_back(err.Message());
    config.exec = std::move(exec);
  }
  if (!problems.empty()) {
    std::string joined;
    // One problem reads "invalid configuration: a", two read "invalid configuration: [a, b]".
    for (const auto& p : problems) joined += (joined.empty() ? "" : ", ") + p;
    return base::Fail("invalid configuration: " +
                      (problems.size() > 1 ? "[" + joined + "]" : joined));
  }

  // From here on the three reads are known to have succeeded, since each failure added a problem.
  // The result matters only for a server written without a scheme: a CA, a client certificate or
  // the insecure flag implies https.
  bool defaultTls = !ca->empty() || !cert->empty() || cluster.insecureSkipTlsVerify;
  auto host = normaliseServer(cluster.server, defaultTls);
  if (!host) return base::Fail(host.error());
  config.host = *host;
  config.tls = {.caPem = *ca,
                .insecure = cluster.insecureSkipTlsVerify,
                .serverName = cluster.tlsServerName,
                .certPem = *cert,
                .keyPem = *key};
  config.proxyUrl = cluster.proxyUrl;
  config.disableCompression = cluster.disableCompression;
  config.bearerToken = user.token;
  // Only the path is stored and the file is not read here, unlike the certificates. A token given
  // inline is kept beside it.
  if (!user.tokenFile.empty()) {
    config.bearerTokenFile = ResolveReference(selection.baseDir, user.tokenFile).string();
  }
  config.username = user.username;
  config.password = user.password;
  config.impersonate = {.user = user.impersonate,
                        .uid = user.impersonateUid,
                        .groups = user.impersonateGroups,
                        .extra = user.impersonateUserExtra};
  // Just the provider's name is carried over; a provider combined with an exec plugin was refused
  // above.
  if (user.authProvider && !user.exec) config.authProvider = user.authProvider->name;
  config.userAgent = DefaultUserAgent();
  return config;
}

base::Result<RestConfig> RestConfigFromKubeconfig(const std::filesystem::path& path,
                                                  const std::string& contextOverride) {
  auto selection = LoadClientConfig(path, {.context = contextOverride});
  if (!selection) return base::Fail(selection.error());
  return RestConfigFromSelection(*selection);
}

// Takes a kubeconfig already in memory, so only the choice of context and the conversion remain.
base::Result<RestConfig> RestConfigFromKubeconfig(const Kubeconfig& kubeconfig,
                                                  const std::string& contextOverride) {
  auto selection = SelectClientConfig(kubeconfig, {.context = contextOverride});
  if (!selection) return base::Fail(selection.error());
  return RestConfigFromSelection(*selection);
}

}  // namespace kube
