// The model turned into the emitter's tree with kubectl's field rules: which keys are always
// written, which are left out when empty, and how named lists look.
#include <algorithm>
#include <span>

#include "base/base64.hpp"
#include "base/yaml_block_writer.hpp"
#include "kube/kubeconfig/kubeconfig.hpp"
#include "kube/kubeconfig/yaml_emit.hpp"

namespace kube {
namespace {

using V = YamlValue;

void addString(V& map, const char* key, const std::string& value) {
  if (!value.empty()) map.Add(key, V::Str(value));
}
void addBool(V& map, const char* key, bool value) {
  if (value) map.Add(key, V::RawText("true"));
}
void addData(V& map, const char* key, const std::string& bytes) {
  if (!bytes.empty()) map.Add(key, V::Str(base::EncodeBase64(bytes)));
}
void addUnknown(V& map, const UnknownFields& unknown) {
  for (const auto& [key, value] : unknown) map.Add(key, value);
}
V strings(const std::vector<std::string>& list) {
  V seq = V::MakeSeq();
  for (const auto& s : list) seq.items.push_back(V::Str(s));
  return seq;
}
void addExtensions(V& map, const Extensions& extensions) {
  if (extensions.empty()) return;
  V seq = V::MakeSeq();
  for (const auto& [name, body] : extensions) {
    V item = V::MakeMap();
    item.Add("extension", body);
    item.Add("name", V::Str(name));
    seq.items.push_back(std::move(item));
  }
  map.Add("extensions", std::move(seq));
}

V cluster(const Cluster& c) {
  V m = V::MakeMap();
  m.Add("server", V::Str(c.server));
  addString(m, "tls-server-name", c.tlsServerName);
  addBool(m, "insecure-skip-tls-verify", c.insecureSkipTlsVerify);
  addString(m, "certificate-authority", c.certificateAuthority);
  addData(m, "certificate-authority-data", c.certificateAuthorityData);
  addString(m, "proxy-url", c.proxyUrl);
  addBool(m, "disable-compression", c.disableCompression);
  addExtensions(m, c.extensions);
  addUnknown(m, c.unknown);
  return m;
}

V exec(const ExecConfig& e) {
  V m = V::MakeMap();
  m.Add("command", V::Str(e.command));
  m.Add("args", e.args.empty() && !e.argsListed ? V{} : strings(e.args));
  if (e.env.empty() && !e.envListed) {
    m.Add("env", V{});
  } else {
    V env = V::MakeSeq();
    for (const auto& var : e.env) {
      V item = V::MakeMap();
      item.Add("name", V::Str(var.name));
      item.Add("value", V::Str(var.value));
      env.items.push_back(std::move(item));
    }
    m.Add("env", std::move(env));
  }
  addString(m, "apiVersion", e.apiVersion);
  addString(m, "installHint", e.installHint);
  m.Add("provideClusterInfo", V::RawText(e.provideClusterInfo ? "true" : "false"));
  addString(m, "interactiveMode", e.interactiveMode);
  addUnknown(m, e.unknown);
  return m;
}

V user(const AuthInfo& u) {
  V m = V::MakeMap();
  addString(m, "client-certificate", u.clientCertificate);
  addData(m, "client-certificate-data", u.clientCertificateData);
  addString(m, "client-key", u.clientKey);
  addData(m, "client-key-data", u.clientKeyData);
  addString(m, "token", u.token);
  addString(m, "tokenFile", u.tokenFile);
  addString(m, "as", u.impersonate);
  addString(m, "as-uid", u.impersonateUid);
  if (!u.impersonateGroups.empty()) m.Add("as-groups", strings(u.impersonateGroups));
  if (!u.impersonateUserExtra.empty()) {
    V extra = V::MakeUserMap();
    for (const auto& [key, values] : u.impersonateUserExtra) extra.Add(key, strings(values));
    m.Add("as-user-extra", std::move(extra));
  }
  addString(m, "username", u.username);
  addString(m, "password", u.password);
  if (u.authProvider) {
    V a = V::MakeMap();
    a.Add("name", V::Str(u.authProvider->name));
    if (u.authProvider->config.empty() && !u.authProvider->configListed) {
      a.Add("config", V{});
    } else {
      V config = V::MakeUserMap();
      for (const auto& [key, value] : u.authProvider->config) config.Add(key, V::Str(value));
      a.Add("config", std::move(config));
    }
    addUnknown(a, u.authProvider->unknown);
    m.Add("auth-provider", std::move(a));
  }
  if (u.exec) m.Add("exec", exec(*u.exec));
  addExtensions(m, u.extensions);
  addUnknown(m, u.unknown);
  return m;
}

V context(const ContextEntry& c, const ContextExtras& extras) {
  V m = V::MakeMap();
  m.Add("cluster", V::Str(std::string(c.cluster)));
  m.Add("user", V::Str(std::string(c.authInfo)));
  if (!c.namespace_.empty()) m.Add("namespace", V::Str(std::string(c.namespace_)));
  addExtensions(m, extras.extensions);
  addUnknown(m, extras.unknown);
  return m;
}

// "- <itemKey>: {...}\n  name: n" for each entry, sorted by name; null when there is none.
template <typename T, typename F>
V named(const std::map<std::string, T>& entries, const char* itemKey, F&& stanza) {
  if (entries.empty()) return V{};
  V seq = V::MakeSeq();
  seq.items.reserve(entries.size());
  for (const auto& [name, entry] : entries) {
    V item = V::MakeMap();
    item.Add(itemKey, stanza(entry));
    item.Add("name", V::Str(name));
    addUnknown(item, entry.entryUnknown);
    seq.items.push_back(std::move(item));
  }
  return seq;
}

// Ends the line of the scalar just written; a "|" literal kept with its line breaks ("|+") has
// ended it already, and another line break would become part of its text.
void endLine(std::string& out) {
  if (out.back() != '\n') out += '\n';
}

// The lines of a plain context (no extensions or unknown keys) around its namespace and name,
// made once for each cluster and user: contexts come in runs that share both.
class PlainContextLines {
 public:
  // Makes the lines for `cluster` and `user` unless they are those of the last call.
  void Use(std::string_view cluster, std::string_view user) {
    if (!head_.empty() && cluster == cluster_ && user == user_) return;
    constexpr auto kubectl = base::YamlPolicy::Kubectl;
    cluster_.assign(cluster);
    user_.assign(user);
    head_.assign("- context:\n    cluster: ");
    base::AppendYamlString(head_, cluster, kubectl, 6);
    endLine(head_);
    tail_.assign("    user: ");
    base::AppendYamlString(tail_, user, kubectl, 6);
    endLine(tail_);
    tail_ += "  name: ";
  }

  // The context as an item of the contexts list, with the cluster and user of the last Use.
  void Append(std::string& out, std::string_view name, std::string_view namespace_) const {
    constexpr auto kubectl = base::YamlPolicy::Kubectl;
    out += head_;
    if (!namespace_.empty()) {
      out += "    namespace: ";
      base::AppendYamlString(out, namespace_, kubectl, 6);
      endLine(out);
    }
    out += tail_;
    base::AppendYamlString(out, name, kubectl, 4);
    endLine(out);
  }

 private:
  std::string cluster_, user_;
  std::string head_, tail_;  // empty until the first Use
};

// The contexts list written straight to text when no context carries extensions or unknown
// keys (the common case, and the bulk of a file with thousands of contexts); otherwise through
// the general tree. Same bytes either way.
V contexts(const ContextIndex& entries) {
  if (entries.empty()) return V{};
  if (entries.AnyExtras()) {
    V seq = V::MakeSeq();
    seq.items.reserve(entries.size());
    for (const ContextEntry& entry : entries) {
      const ContextExtras& extras = entries.Extras(entry);
      V item = V::MakeMap();
      item.Add("context", context(entry, extras));
      item.Add("name", V::Str(std::string(entry.name)));
      addUnknown(item, extras.entryUnknown);
      seq.items.push_back(std::move(item));
    }
    return seq;
  }
  V block{V::Kind::Block};
  std::string& out = block.text;
  out.reserve(entries.size() * 96);
  PlainContextLines lines;
  for (const ContextEntry& entry : entries) {
    lines.Use(entry.cluster, entry.authInfo);
    lines.Append(out, entry.name, entry.namespace_);
  }
  return block;
}

V root(const Kubeconfig& config, V contextList) {
  V root = V::MakeMap();
  bool fileVersion = config.apiVersion.empty() || config.apiVersion == "__internal";
  root.Add("apiVersion", V::Str(fileVersion ? std::string("v1") : config.apiVersion));
  root.Add("kind", V::Str("Config"));
  root.Add("clusters", named(config.clusters, "cluster", cluster));
  root.Add("users", named(config.authInfos, "user", user));
  root.Add("contexts", std::move(contextList));
  root.Add("current-context", V::Str(config.currentContext));
  addExtensions(root, config.extensions);
  V prefs = V::MakeMap();
  addBool(prefs, "colors", config.preferences.colors);
  addExtensions(prefs, config.preferences.extensions);
  addUnknown(prefs, config.preferences.unknown);
  root.Add("preferences", std::move(prefs));
  addUnknown(root, config.unknown);
  return root;
}

// `name` against "<prefix><ns>", as std::string compares them.
int compareName(std::string_view name, std::string_view prefix, std::string_view ns) {
  const std::size_t n = std::min(name.size(), prefix.size());
  if (int r = name.substr(0, n).compare(prefix.substr(0, n)); r != 0) return r;
  if (name.size() < prefix.size()) return -1;
  return name.substr(prefix.size()).compare(ns);
}

// Gathers text and hands it on in pieces of about kPiece bytes.
class PieceWriter {
 public:
  explicit PieceWriter(const TextSink& sink) : sink_(sink) { text_.reserve(kPiece + 4096); }
  std::string& Text() { return text_; }
  base::Error Step() { return text_.size() >= kPiece ? Flush() : base::Error(); }
  base::Error Flush() {
    if (text_.empty()) return {};
    base::Error error = sink_(text_);
    text_.clear();
    return error;
  }

 private:
  static constexpr std::size_t kPiece = 256 * 1024;
  const TextSink& sink_;
  std::string text_;
};

// The contexts list of `entries` (all plain) merged with `added`, sorted by name.
base::Error streamContexts(const ContextIndex& entries, const ContextBatch& added,
                           PieceWriter& writer) {
  std::vector<std::string_view> storage;
  const std::span<const std::string_view> namespaces = added.SortedNamespaces(storage);
  auto next = namespaces.begin();
  std::string name;
  base::Error error;
  PlainContextLines addedLines, existingLines;
  addedLines.Use(added.cluster, added.authInfo);
  const auto writeAdded = [&] {
    const std::string_view ns = *next++;
    name.assign(added.prefix).append(ns);
    addedLines.Append(writer.Text(), name, ns);
    error = writer.Step();
  };
  // The entries, the added names and the removed names are all sorted: one pass over each.
  auto removed = added.removed.begin();
  for (const ContextEntry& c : entries) {
    int order = 1;
    while (next != namespaces.end() && (order = compareName(c.name, added.prefix, *next)) > 0) {
      writeAdded();
      if (error) return error;
    }
    // An entry of the same name is replaced by the added one, which comes next.
    if (next != namespaces.end() && order == 0) continue;
    while (removed != added.removed.end() && *removed < c.name) ++removed;
    if (removed != added.removed.end() && *removed == c.name) continue;
    existingLines.Use(c.cluster, c.authInfo);
    existingLines.Append(writer.Text(), c.name, c.namespace_);
    if ((error = writer.Step())) return error;
  }
  while (!error && next != namespaces.end()) writeAdded();
  return error;
}

}  // namespace

std::string SerializeKubeconfig(const Kubeconfig& config) {
  return EmitYaml(root(config, contexts(config.contexts)));
}

base::Error SerializeKubeconfigTo(const Kubeconfig& config, const ContextBatch& added,
                                  const TextSink& sink) {
  if (added.namespaces.empty() && added.removed.empty()) return sink(SerializeKubeconfig(config));
  if (config.contexts.AnyExtras() || added.namespaces.empty()) {
    // The general tree needs real entries: make them (rare: contexts with extensions, or only
    // removals, which may leave no context at all).
    Kubeconfig merged = config;
    merged.contexts.Add(added);
    return sink(SerializeKubeconfig(merged));
  }
  // Everything but the contexts goes through the emitter with a marker where the contexts
  // list belongs (a NUL byte, which the emitter never writes: it escapes control characters;
  // the line ends like the list's own last line); the list is written there piece by piece.
  const std::string text =
      EmitYaml(root(config, V{V::Kind::Block, std::string("\0\n", 2), {}, {}}));
  const std::size_t marker = text.find('\0');
  PieceWriter writer(sink);
  writer.Text().append(text, 0, marker);
  if (auto error = streamContexts(config.contexts, added, writer)) return error;
  writer.Text().append(text, marker + 2);
  return writer.Flush();
}

}  // namespace kube
