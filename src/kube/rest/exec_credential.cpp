/*
 * Obtains credentials by running an external plugin and shares them across the process.
 * ExecAuthenticator::Get derives a key from the configuration, looks it up in a mutex-guarded map,
 * and on a miss or an expired entry runs the plugin, parses its output and stores the result.
 * ExecInfoJson describes the request and also feeds the key, so a change to its output changes
 * which configurations share an entry. Invalidate removes the entry under the same key.
 * ValidateExecConfig stands apart: Get does not call it.
 */
#include "kube/rest/exec_credential.hpp"

#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "base/base64.hpp"
#include "base/json_writer.hpp"
#include "base/timestamp.hpp"
#include "kube/rest/exec_process.hpp"

namespace kube {
namespace {

constexpr std::string_view kV1 = "client.authentication.k8s.io/v1";
constexpr std::string_view kExecExtension = "client.authentication.k8s.io/exec";

// An extension as JSON: mappings, sequences, strings, and plain scalars as the booleans,
// numbers and nulls they read as (numbers in the JSON reader's form of them).
void writeExtension(base::JsonWriter& json, const YamlValue& value) {
  switch (value.kind) {
    case YamlValue::Kind::Map:
      json.BeginObject();
      for (const auto& [key, item] : value.entries) {
        json.Key(key);
        writeExtension(json, item);
      }
      json.EndObject();
      return;
    case YamlValue::Kind::Seq:
      json.BeginArray();
      for (const auto& item : value.items) writeExtension(json, item);
      json.EndArray();
      return;
    case YamlValue::Kind::Raw: {
      // Only plain scalars are interpreted: an unquoted true becomes a boolean, while a quoted
      // "true" arrives as Kind::String and stays text.
      const std::string& s = value.text;
      if (s == "true" || s == "false") {
        json.Bool(s == "true");
      } else if (s == "null" || s == "~") {
        json.Null();
      } else if (auto parsed = nlohmann::json::parse(s, nullptr, false);
                 !parsed.is_discarded() && parsed.is_number()) {
        // The parse is told not to throw, so text that is not JSON comes back as discarded.
        // Dumping the parsed value normalises it: 1.50 is written as 1.5.
        json.Number(parsed.dump());
      } else {
        // Whatever is not a JSON number ends up here as a string, for example 0x10 or 007, which
        // YAML users may think of as numbers.
        json.String(s);
      }
      return;
    }
    case YamlValue::Kind::String:
    case YamlValue::Kind::Block: json.String(value.text); return;
    default: json.Null(); return;
  }
}

// JSON handed to credential plugins: compact, with only the escapes JSON requires.
constexpr base::JsonWriterOptions kPluginJson{
    .indent = 0, .strings = {.letterEscapes = true, .escapeHtml = false}};

// The expiry a plugin gave, on the system clock. The clock counts nanoseconds in 64 bits
// (years 1677 to 2262); a stamp past either end is taken as that end ("9999-12-31T23:59:59Z",
// a common way to say "never expires", stays valid for as long as the clock runs).
std::chrono::system_clock::time_point clockTime(const base::Timestamp& stamp) {
  using Clock = std::chrono::system_clock;
  using std::chrono::seconds;
  // The limits are rounded inward to whole seconds so that the comparison happens in seconds,
  // before a conversion to nanoseconds could overflow. The clock ends at 9223372036.854775807 s,
  // so `last` is 9223372036; a stamp within that very second is also taken as the end, since
  // adding its nanos might pass it.
  constexpr auto last = std::chrono::floor<seconds>(Clock::time_point::max());
  constexpr auto first = std::chrono::ceil<seconds>(Clock::time_point::min());
  if (stamp.seconds >= last) return Clock::time_point::max();
  if (stamp.seconds <= first) return Clock::time_point::min();
  return Clock::time_point(stamp.seconds) + std::chrono::nanoseconds(stamp.nanos);
}

// A credential cache for the process, keyed by everything that changes what the plugin says.
struct Cache {
  // Guards `entries`; Get and Invalidate hold it for each access to the map.
  std::mutex mutex;
  std::map<std::string, ExecCredential> entries;
};
// One instance serves all authenticators, so two of them with equal keys share a credential.
Cache& cache() {
  static Cache c;
  return c;
}

// Writing the key as JSON keeps the boundaries between values: the arguments "a b" and "a", "b"
// give different keys, which plain joining would not ensure.
std::string cacheKey(const ExecPluginConfig& c) {
  std::string key;
  base::JsonWriter json(key, kPluginJson);
  json.BeginObject();
  json.Key("command").String(c.exec.command);
  json.Key("args").BeginArray();
  for (const auto& arg : c.exec.args) json.String(arg);
  json.EndArray();
  json.Key("apiVersion").String(c.exec.apiVersion);
  // `interactive` is fixed at false so that it can't split the cache. Cluster details enter the
  // key only with provideClusterInfo; without it, the same command serves several clusters from
  // one entry.
  json.Key("info").String(ExecInfoJson(c, false));
  json.Key("env").BeginArray();
  for (const auto& e : c.exec.env) json.BeginArray().String(e.name).String(e.value).EndArray();
  json.EndArray();
  json.EndObject();
  return key;
}

}  // namespace

// Problems are collected instead of returned at the first one, so the user sees them together,
// joined by ", ".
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
      // One message is enough however many variables lack a name, as it doesn't say which one is
      // meant.
      break;
    }
  }
  if (exec.interactiveMode.empty()) {
    // A missing mode is an error for v1 only; with another apiVersion it passes.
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
  std::string text;
  base::JsonWriter json(text, kPluginJson);
  json.BeginObject();
  json.Key("kind").String("ExecCredential");
  json.Key("apiVersion").String(config.exec.apiVersion);
  json.Key("spec").BeginObject();
  if (config.exec.provideClusterInfo) {
    const Cluster& c = config.cluster;
    json.Key("cluster").BeginObject();
    json.Key("server").String(c.server);
    // The server is written even when empty, whereas the optional fields that follow appear only
    // when set.
    if (!c.tlsServerName.empty()) json.Key("tls-server-name").String(c.tlsServerName);
    if (c.insecureSkipTlsVerify) json.Key("insecure-skip-tls-verify").Bool(true);
    if (!c.certificateAuthorityData.empty()) {
      // The configuration holds the certificate data decoded, so it is encoded again for the
      // plugin.
      json.Key("certificate-authority-data").String(base::EncodeBase64(c.certificateAuthorityData));
    }
    if (!c.proxyUrl.empty()) json.Key("proxy-url").String(c.proxyUrl);
    if (c.disableCompression) json.Key("disable-compression").Bool(true);
    // Just this one extension is passed on, under the name "config"; others are ignored.
    if (auto it = c.extensions.find(std::string(kExecExtension)); it != c.extensions.end()) {
      writeExtension(json.Key("config"), it->second);
    }
    json.EndObject();
  }
  json.Key("interactive").Bool(interactive);
  json.EndObject();
  json.EndObject();
  return text;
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
  // A missing or non-string apiVersion is read as empty, so it is reported as a version mismatch
  // and not as a decoding error.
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
  // An absent or null field counts as empty text; a value of another type is an error naming the
  // field.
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
  // All four results must be checked before they are dereferenced below. The order of the list
  // decides which bad field is reported.
  for (auto* r : {&token, &cert, &key, &expiry}) {
    if (!*r) return base::Fail(r->error());
  }
  ExecCredential cred{.token = *token, .certPem = *cert, .keyPem = *key};
  // Comparing the two empty() results is true when exactly one of the pair is present.
  if (cred.certPem.empty() != cred.keyPem.empty()) {
    return base::Fail("exec plugin returned only certificate or key, not both");
  }
  // After the check above an empty certificate means an empty key too, so testing the certificate
  // covers the pair.
  if (cred.token.empty() && cred.certPem.empty()) {
    return base::Fail("exec plugin didn't return a token or cert/key pair");
  }
  // Without a timestamp `expiry` stays unset, and Get then treats the credential as valid until
  // Invalidate.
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
    // The lock covers only the lookup and is released before the plugin runs, so a slow plugin
    // doesn't hold up other authenticators. Two threads that miss together may therefore both run
    // it, and the later store wins.
    std::lock_guard lock(cache().mutex);
    auto it = cache().entries.find(key);
    // An entry expires at its exact time, with no margin. An expired one is left in the map until
    // a successful run overwrites it.
    if (it != cache().entries.end() &&
        (!it->second.expiry || std::chrono::system_clock::now() < *it->second.expiry)) {
      return it->second;
    }
  }
  auto out = RunExecPlugin(config_);
  // Failures return before the store below, so they are not cached and the next Get runs the
  // plugin again.
  if (!out) return base::Fail(out.error().Wrap("getting credentials"));
  auto cred = ParseExecCredential(config_.exec.apiVersion, *out, config_.exec.command);
  if (!cred) return base::Fail(cred.error().Wrap("getting credentials"));
  std::lock_guard lock(cache().mutex);
  cache().entries[key] = *cred;
  return cred;
}

void ExecAuthenticator::Invalidate() {
  std::lock_guard lock(cache().mutex);
  // The key is rebuilt from the configuration, so this also drops the credential for other
  // authenticators with an equal key. Erasing an absent key does nothing.
  cache().entries.erase(cacheKey(config_));
}

}  // namespace kube
