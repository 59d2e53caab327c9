#include "kube/rest/exec_credential.hpp"

#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "base/base64.hpp"
#include "base/timestamp.hpp"
#include "kube/rest/exec_process.hpp"

namespace kube {
namespace {

constexpr std::string_view kV1 = "client.authentication.k8s.io/v1";
constexpr std::string_view kExecExtension = "client.authentication.k8s.io/exec";

// An extension as JSON: mappings, sequences, strings, and plain scalars as the booleans,
// numbers and nulls they read as.
nlohmann::ordered_json extensionJson(const YamlValue& value) {
  switch (value.kind) {
    case YamlValue::Kind::Map: {
      nlohmann::ordered_json out = nlohmann::ordered_json::object();
      for (const auto& [key, item] : value.entries) out[key] = extensionJson(item);
      return out;
    }
    case YamlValue::Kind::Seq: {
      nlohmann::ordered_json out = nlohmann::ordered_json::array();
      for (const auto& item : value.items) out.push_back(extensionJson(item));
      return out;
    }
    case YamlValue::Kind::Raw: {
      const std::string& s = value.text;
      if (s == "true") return true;
      if (s == "false") return false;
      if (s == "null" || s == "~") return nullptr;
      auto parsed = nlohmann::ordered_json::parse(s, nullptr, false);
      if (!parsed.is_discarded() && parsed.is_number()) return parsed;
      return s;
    }
    case YamlValue::Kind::String:
    case YamlValue::Kind::Block: return value.text;
    default: return nullptr;
  }
}

// The expiry a plugin gave, on the system clock. The clock counts nanoseconds in 64 bits
// (years 1677 to 2262); a stamp past either end is taken as that end ("9999-12-31T23:59:59Z",
// a common way to say "never expires", stays valid for as long as the clock runs).
std::chrono::system_clock::time_point clockTime(const base::Timestamp& stamp) {
  using Clock = std::chrono::system_clock;
  using std::chrono::seconds;
  constexpr auto last = std::chrono::floor<seconds>(Clock::time_point::max());
  constexpr auto first = std::chrono::ceil<seconds>(Clock::time_point::min());
  if (stamp.seconds >= last) return Clock::time_point::max();
  if (stamp.seconds <= first) return Clock::time_point::min();
  return Clock::time_point(stamp.seconds) + std::chrono::nanoseconds(stamp.nanos);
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
  nlohmann::json key = {{"command", c.exec.command},
                        {"args", c.exec.args},
                        {"apiVersion", c.exec.apiVersion},
                        {"info", ExecInfoJson(c, false)}};
  for (const auto& e : c.exec.env) key["env"].push_back({e.name, e.value});
  return key.dump();
}

}  // namespace

base::Error ValidateExecConfig(const ExecPluginConfig& config) {
  const ExecConfig& exec = config.exec;
  const std::string& user = config.userName;
  std::vector<std::string> problems;
  if (exec.command.empty()) {
    problems.push_back("command must be specified for " + user +
                       " to use exec authentication plugin");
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
    problems.push_back("invalid interactiveMode for " + user + ": \"" + exec.interactiveMode +
                       "\"");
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
      cluster["config"] = extensionJson(it->second);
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
                                                 const std::string& stdoutText,
                                                 std::string_view plugin) {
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
    if (!status[key].is_string())
      return base::Fail(std::string("decoding stdout: status.") + key + " is not a string");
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
    auto stamp = base::ParseRfc3339(*expiry);
    if (!stamp) {
      std::string who = plugin.empty() ? "exec plugin" : "exec plugin " + std::string(plugin);
      return base::Fail("decoding stdout: " + who +
                        " returned a bad expirationTimestamp: " + stamp.error().Message());
    }
    cred.expiry = clockTime(*stamp);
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
  auto cred = ParseExecCredential(config_.exec.apiVersion, *out, config_.exec.command);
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
