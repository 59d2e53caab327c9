// Kubeconfig load -> write -> load: every document the loader accepts must write a text that
// loads back to the same model, and writing that model again must give the same bytes.
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>

#include "kube/kubeconfig/kubeconfig.hpp"
#include "kube/kubeconfig/yaml_emit.hpp"

namespace {

// Holds each input the loader accepts to one property: written, loaded again and written again, it
// must give equal models and equal bytes. The canon overloads and their helpers flatten a model
// into one string, so one string comparison covers the fields and a failure can print both sides.
// This function prints the details and then traps, which ends the run as a crash on the current
// input.
[[noreturn]] void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s\n%s\n", what, detail.c_str());
  __builtin_trap();
}

// A canonical form of a kept value: mappings by key; "V" marks a plain bool, number or null.
std::string canon(const kube::YamlValue& v) {
  switch (v.kind) {
    case kube::YamlValue::Kind::Map: {
      // Sorting by key makes the order of entries irrelevant, and a repeated key keeps its last
      // value.
      std::map<std::string, std::string> entries;
      for (const auto& [key, value] : v.entries) entries[key] = canon(value);
      std::string out = "{";
      // The length in front keeps a key that contains = or a comma from passing for structure: a=b
      // is written as 3:a=b.
      for (const auto& [k, e] : entries) out += std::to_string(k.size()) + ":" + k + "=" + e + ",";
      return out + "}";
    }
    case kube::YamlValue::Kind::Seq: {
      std::string out = "[";
      for (const auto& item : v.items) out += canon(item) + ",";
      return out + "]";
    }
    // Bare, so it differs from a string holding the same character, which gives S1:~.
    case kube::YamlValue::Kind::Null: return "~";
    default:
      // The prefix keeps kinds apart: a raw 5 gives V1:5 and the string 5 gives S1:5, so a rewrite
      // that changes the kind is noticed.
      return (v.kind == kube::YamlValue::Kind::Raw ? "V" : "S") + std::to_string(v.text.size()) +
             ":" + v.text;
  }
}

// Unlike the Map case above, this keeps the container's own order and does not sort.
template <typename Map>
std::string canonNodes(const Map& nodes) {
  std::string out = "{";
  for (const auto& [k, v] : nodes) out += std::to_string(k.size()) + ":" + k + "=" + canon(v) + ",";
  return out + "}";
}

// The length stops neighbouring fields from running together: ab and an empty text give 2:ab;0:;
// while a and b give 1:a;1:b;.
std::string str(std::string_view s) {
  return std::to_string(s.size()) + ":" + std::string(s) + ";";
}
// An empty list gives [] and a list of one empty string gives [0:;], so the two stay different.
std::string strs(const std::vector<std::string>& list) {
  std::string out = "[";
  for (const auto& s : list) out += str(s);
  return out + "]";
}

// Every field of the model in one text.
std::string canon(const kube::Kubeconfig& c) {
  std::string out;
  // An empty version and __internal both count as v1, so a model that comes back from its rewrite
  // with v1 still compares equal.
  const bool fileVersion = c.apiVersion.empty() || c.apiVersion == "__internal";
  out += "apiVersion=" + str(fileVersion ? std::string("v1") : c.apiVersion);
  out += "kind=" + str(c.kind) + "current=" + str(c.currentContext);
  out += "colors=" + std::to_string(c.preferences.colors);
  out += "prefExt=" + canonNodes(c.preferences.extensions) +
         "prefUnknown=" + canonNodes(c.preferences.unknown);
  out += "ext=" + canonNodes(c.extensions) + "unknown=" + canonNodes(c.unknown);
  for (const auto& [name, x] : c.clusters) {
    out += "\ncluster " + str(name) + str(x.server) + str(x.tlsServerName) +
           std::to_string(x.insecureSkipTlsVerify) + str(x.certificateAuthority) +
           str(x.certificateAuthorityData) + str(x.proxyUrl) +
           std::to_string(x.disableCompression) + canonNodes(x.extensions) + canonNodes(x.unknown) +
           canonNodes(x.entryUnknown);
  }
  for (const auto& [name, u] : c.authInfos) {
    out += "\nuser " + str(name) + str(u.clientCertificate) + str(u.clientCertificateData) +
           str(u.clientKey) + str(u.clientKeyData) + str(u.token) + str(u.tokenFile) +
           str(u.impersonate) + str(u.impersonateUid) + strs(u.impersonateGroups) +
           str(u.username) + str(u.password);
    for (const auto& [k, v] : u.impersonateUserExtra) out += "extra " + str(k) + strs(v);
    // A missing provider adds nothing, while a present but empty one still adds its label, so
    // losing it shows. The same holds for exec below.
    if (u.authProvider) {
      out += "provider " + str(u.authProvider->name) +
             std::to_string(u.authProvider->configListed) + canonNodes(u.authProvider->unknown);
      for (const auto& [k, v] : u.authProvider->config) out += str(k) + str(v);
    }
    if (u.exec) {
      const auto& e = *u.exec;
      // The listed flags go in beside the contents, so two models with equally empty args still
      // differ if only one has the flag set.
      out += "exec " + str(e.command) + strs(e.args) + std::to_string(e.argsListed) +
             std::to_string(e.envListed) + str(e.apiVersion) + str(e.installHint) +
             std::to_string(e.provideClusterInfo) + str(e.interactiveMode) + canonNodes(e.unknown);
      for (const auto& var : e.env) out += "env " + str(var.name) + str(var.value);
    }
    out += canonNodes(u.extensions) + canonNodes(u.unknown) + canonNodes(u.entryUnknown);
  }
  for (const kube::ContextEntry& x : c.contexts) {
    // The extras are not members of the entry and have to be fetched through the list that holds
    // it.
    const kube::ContextExtras& extras = c.contexts.Extras(x);
    out += "\ncontext " + str(x.name) + str(x.cluster) + str(x.authInfo) + str(x.namespace_) +
           canonNodes(extras.extensions) + canonNodes(extras.unknown) +
           canonNodes(extras.entryUnknown);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Bounds the work for one input; exactly 65,536 bytes is still tried.
  if (size > 64 * 1024) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto first = kube::LoadKubeconfig(text);
  // A refusal is a valid outcome, not a finding.
  if (!first) return 0;
  const std::string once = kube::SerializeKubeconfig(*first);
  auto second = kube::LoadKubeconfig(once);
  // Must come before the comparison: fail does not return, so second holds a model from here on.
  if (!second)
    fail("the rewrite does not load", second.error().Message() + "\n--- rewrite:\n" + once);
  if (canon(*first) != canon(*second)) {
    fail("the rewrite loads to a different model", "--- loaded:\n" + canon(*first) +
                                                       "\n--- reloaded:\n" + canon(*second) +
                                                       "\n--- rewrite:\n" + once);
  }
  // Comparing bytes catches what canon hides, such as mapping entries written in another order.
  const std::string twice = kube::SerializeKubeconfig(*second);
  if (twice != once)
    fail("a second rewrite differs", "--- first:\n" + once + "\n--- second:\n" + twice);
  return 0;
}
