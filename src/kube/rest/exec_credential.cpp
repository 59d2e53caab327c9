#include "kube/rest/exec_credential.hpp"

#include <yaml-cpp/yaml.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "base/base64.hpp"
#include "kube/rest/exec_process.hpp"

namespace kube {
namespace {

constexpr std::string_view kV1 = "client.authentication.k8s.io/v1";
constexpr std::string_view kV1beta1 = "client.authentication.k8s.io/v1beta1";
constexpr std::string_view kExecExtension = "client.authentication.k8s.io/exec";

// An opaque YAML extension as JSON: mappings, sequences, and scalars typed the YAML way.
nlohmann::ordered_json yamlToJson(const YAML::Node& node) {
  switch (node.Type()) {
    case YAML::NodeType::Map: {
      nlohmann::ordered_json out = nlohmann::ordered_json::object();
      for (const auto& kv : node) out[kv.first.Scalar()] = yamlToJson(kv.second);
      return out;
    }
    case YAML::NodeType::Sequence: {
      nlohmann::ordered_json out = nlohmann::ordered_json::array();
      for (const auto& item : node) out.push_back(yamlToJson(item));
      return out;
    }
    case YAML::NodeType::Scalar: {
      if (node.Tag() == "!") return node.Scalar();  // quoted: always a string
      const std::string& s = node.Scalar();
      if (s == "true") return true;
      if (s == "false") return false;
      if (s == "null" || s == "~") return nullptr;
      auto parsed = nlohmann::ordered_json::parse(s, nullptr, false);
      if (!parsed.is_discarded() && parsed.is_number()) return parsed;
      return s;
    }
    default:
      return nullptr;
  }
}

// RFC 3339 ("2030-01-01T00:00:00Z", fractions and offsets allowed).
std::optional<std::chrono::system_clock::time_point> parseTimestamp(const std::string& text) {
  std::tm tm{};
  int consumed = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                  &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &consumed) != 6) {
    return std::nullopt;
  }
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  std::string rest = text.substr(static_cast<size_t>(consumed));
  if (!rest.empty() && rest[0] == '.') {
    size_t end = rest.find_first_not_of("0123456789", 1);
    rest = end == std::string::npos ? "" : rest.substr(end);
  }
  long offset = 0;
  if (rest == "Z" || rest == "z") {
    offset = 0;
  } else if (rest.size() == 6 && (rest[0] == '+' || rest[0] == '-') && rest[3] == ':') {
    offset = (std::stol(rest.substr(1, 2)) * 60 + std::stol(rest.substr(4, 2))) * 60;
    if (rest[0] == '-') offset = -offset;
  } else {
    return std::nullopt;
  }
  return std::chrono::system_clock::from_time_t(::timegm(&tm) - offset);
}

// A credential cache for the process, keyed by everything that changes what the plugin says.
struct Cache {
  std::mutex mutex;
  std::map<std::string, ExecCredential> entries;
};
Cache& cache() {
  static Cache c;
  return c;
}

std::string cacheKey(const ExecPluginConfig& c) {
  nlohmann::json key = {{"command", c.exec.command}, {"args", c.exec.args},
                        {"apiVersion", c.exec.apiVersion}, {"info", ExecInfoJson(c, false)}};
  for (const auto& e : c.exec.env) key["env"].push_back({e.name, e.value});
  return key.dump();
}

}  // namespace

base::Error ValidateExecConfig(const ExecPluginConfig& config) {
  const ExecConfig& exec = config.exec;
  const std::string& user = config.userName;
  std::vector<std::string> problems;
  if (exec.command.empty()) {
    problems.push_back("command must be specified for " + user + " to use exec authentication plugin");
  }
  if (exec.apiVersion.empty()) {
    problems.push_back("apiVersion must be specified for " + user +
                       " to use exec authentication plugin");
  }
  for (const auto& var : exec.env) {
    if (var.name.empty()) {
      problems.push_back("env variable name must be specified for " + user +
                         " to use exec authentication plugin");
      break;
    }
  }
  if (exec.interactiveMode.empty()) {
    if (exec.apiVersion == kV1) {
      problems.push_back("interactiveMode must be specified for " + user +
                         " to use exec authentication plugin");
    }
  } else if (exec.interactiveMode != "Never" && exec.interactiveMode != "IfAvailable" &&
             exec.interactiveMode != "Always") {
    problems.push_back("invalid interactiveMode for " + user + ": \"" + exec.interactiveMode + "\"");
  }
  std::string joined;
  for (const auto& p : problems) joined += (joined.empty() ? "" : ", ") + p;
  return base::Error(joined);
}

std::string ExecInfoJson(const ExecPluginConfig& config, bool interactive) {
  nlohmann::ordered_json spec = nlohmann::ordered_json::object();
  if (config.exec.provideClusterInfo) {
    const Cluster& c = config.cluster;
    nlohmann::ordered_json cluster = nlohmann::ordered_json::object();
    cluster["server"] = c.server;
    if (!c.tlsServerName.empty()) cluster["tls-server-name"] = c.tlsServerName;
    if (c.insecureSkipTlsVerify) cluster["insecure-skip-tls-verify"] = true;
    if (!c.certificateAuthorityData.empty()) {
      cluster["certificate-authority-data"] = base::EncodeBase64(c.certificateAuthorityData);
    }
    if (!c.proxyUrl.empty()) cluster["proxy-url"] = c.proxyUrl;
    if (c.disableCompression) cluster["disable-compression"] = true;
    if (auto it = c.extensions.find(std::string(kExecExtension)); it != c.extensions.end()) {
      cluster["config"] = yamlToJson(it->second);
    }
    spec["cluster"] = std::move(cluster);
  }
  spec["interactive"] = interactive;
  nlohmann::ordered_json info = {{"kind", "ExecCredential"},
                                 {"apiVersion", config.exec.apiVersion},
                                 {"spec", std::move(spec)}};
  return info.dump();
}

base::Result<ExecCredential> ParseExecCredential(const std::string& apiVersion,
                                                 const std::string& stdoutText) {
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(stdoutText);
  } catch (const nlohmann::json::exception& e) {
    return base::Fail(std::string("decoding stdout: ") + e.what());
  }
  if (!doc.is_object()) return base::Fail("decoding stdout: the output is not a JSON object");
  std::string got = doc.contains("apiVersion") && doc["apiVersion"].is_string()
                        ? doc["apiVersion"].get<std::string>()
                        : "";
  if (got != apiVersion) {
    return base::Fail("exec plugin is configured to use API version " + apiVersion +
                      ", plugin returned version " + got);
  }
  if (!doc.contains("status") || doc["status"].is_null()) {
    return base::Fail("exec plugin didn't return a status field");
  }
  const auto& status = doc["status"];
  if (!status.is_object()) return base::Fail("decoding stdout: status is not an object");
  auto text = [&](const char* key) -> base::Result<std::string> {
    if (!status.contains(key) || status[key].is_null()) return std::string();
    if (!status[key].is_string()) return base::Fail(std::string("decoding stdout: status.") + key + " is not a string");
    return status[key].get<std::string>();
  };
  auto token = text("token");
  auto cert = text("clientCertificateData");
  auto key = text("clientKeyData");
  auto expiry = text("expirationTimestamp");
  for (auto* r : {&token, &cert, &key, &expiry}) {
    if (!*r) return base::Fail(r->error());
  }
  ExecCredential cred{.token = *token, .certPem = *cert, .keyPem = *key};
  if (cred.certPem.empty() != cred.keyPem.empty()) {
    return base::Fail("exec plugin returned only certificate or key, not both");
  }
  if (cred.token.empty() && cred.certPem.empty()) {
    return base::Fail("exec plugin didn't return a token or cert/key pair");
  }
  if (!expiry->empty()) {
    cred.expiry = parseTimestamp(*expiry);
    if (!cred.expiry) {
      return base::Fail("decoding stdout: bad expirationTimestamp \"" + *expiry + "\"");
    }
  }
  return cred;
}

base::Result<ExecCredential> ExecAuthenticator::Get() {
  std::string key = cacheKey(config_);
  {
    std::lock_guard lock(cache().mutex);
    auto it = cache().entries.find(key);
    if (it != cache().entries.end() &&
        (!it->second.expiry || std::chrono::system_clock::now() < *it->second.expiry)) {
      return it->second;
    }
  }
  auto out = RunExecPlugin(config_);
  if (!out) return base::Fail(out.error().Wrap("getting credentials"));
  auto cred = ParseExecCredential(config_.exec.apiVersion, *out);
  if (!cred) return base::Fail(cred.error().Wrap("getting credentials"));
  std::lock_guard lock(cache().mutex);
  cache().entries[key] = *cred;
  return cred;
}

void ExecAuthenticator::Invalidate() {
  std::lock_guard lock(cache().mutex);
  cache().entries.erase(cacheKey(config_));
}

}  // namespace kube
