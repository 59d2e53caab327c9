#include <cstdio>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/base64.hpp"
#include "base/file.hpp"
#include "base/utf8.hpp"
#include "base/yaml_doc.hpp"
#include "kube/kubeconfig/context_lines.hpp"
#include "kube/kubeconfig/kubeconfig.hpp"

namespace kube {
namespace {

using base::Fail;
using base::Result;
using base::YamlDoc;
using base::YamlRef;

// kubectl reads only UTF-8 text without control characters (tab and line ends aside) and
// treats U+0085, U+2028 and U+2029 as line breaks, which yaml-cpp does not: refuse all of
// these rather than read something kubectl reads otherwise.
// Files of 2 GiB and more are refused too: the context index holds 32-bit sizes and offsets
// (kubectl needs some fifty times a file's size in memory to read it).
base::Error checkText(std::string_view text) {
  constexpr std::size_t kMaxBytes = std::numeric_limits<std::int32_t>::max();
  if (text.size() > kMaxBytes) {
    return base::Error("the file is larger than " + std::to_string(kMaxBytes) + " bytes");
  }
  if (text.starts_with("\xFE\xFF") || text.starts_with("\xFF\xFE") ||
      (text.size() >= 2 && (text[0] == '\0' || text[1] == '\0'))) {
    return base::Error("the file is not UTF-8 (UTF-16 or UTF-32 text is not supported)");
  }
  for (size_t i = text.starts_with("\xEF\xBB\xBF") ? 3 : 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte < 0x7F) {
      ++i;
      continue;
    }
    const base::Utf8Char c = base::DecodeUtf8(text, i);
    char hex[16];
    if (!c.valid) {
      std::snprintf(hex, sizeof hex, "0x%02X", byte);
      return base::Error(base::TextPosition(text, i) + ": invalid UTF-8 (byte " + hex + ")");
    }
    const uint32_t cp = c.codePoint;
    const bool allowed = cp == '\t' || cp == '\n' || cp == '\r' ||
                         (cp >= 0xA0 && cp <= 0xD7FF && cp != 0x2028 && cp != 0x2029) ||
                         (cp >= 0xE000 && cp <= 0xFFFD) || cp >= 0x10000;
    if (!allowed) {
      std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(cp));
      return base::Error(base::TextPosition(text, i) + ": character " + hex + " is not allowed");
    }
    i += c.size;
  }
  return {};
}

// kubectl reads no mapping key longer than 1,024 characters (its YAML reader's limit, which it
// meets again on the key's JSON form); keys a little shorter than that are refused too.
constexpr size_t kMaxKey = 1000;

// What only a document read by yaml-cpp can hold (the fast reader hands such documents over):
// text that is not UTF-8 (yaml-cpp decodes the escapes "\N" and "\_" of double-quoted text to
// single bytes) and keys past kMaxKey.
base::Error checkSlowDoc(YamlRef node, bool key) {
  if (node.IsScalar()) {
    std::string_view text = node.Text();
    if (base::FirstInvalidUtf8(text)) {
      return base::Error(
          "a double-quoted text decodes to invalid UTF-8 (the escapes \\N and \\_ are not "
          "supported)");
    }
    if (key && text.size() > kMaxKey) {
      return base::Error("mapping key \"" + std::string(text.substr(0, 20)) +
                         "...\" is longer than " + std::to_string(kMaxKey) + " bytes");
    }
    return {};
  }
  for (size_t i = 0; i < node.size(); ++i) {
    if (node.IsMap()) {
      if (auto err = checkSlowDoc(node.Key(i), true)) return err;
      if (auto err = checkSlowDoc(node.Value(i), false)) return err;
    } else if (auto err = checkSlowDoc(node.Item(i), false)) {
      return err;
    }
  }
  return {};
}

// Where the reader is in the document ("users[2].user.exec.args"), spelt out only for an
// error: a kubeconfig with a million contexts would otherwise build millions of paths that
// nobody reads. The keys it views must outlive it (they are the reader's locals).
class Path {
 public:
  Path() = default;
  explicit Path(std::string_view key) : key_(key) {}
  Path(const Path& parent, std::string_view key) : parent_(&parent), key_(key) {}
  Path(const Path& parent, size_t index) : parent_(&parent), index_(index), isIndex_(true) {}

  bool empty() const { return parent_ == nullptr && key_.empty(); }
  std::string str() const {
    std::string text = parent_ ? parent_->str() : std::string();
    if (isIndex_) return text + "[" + std::to_string(index_) + "]";
    if (!text.empty()) text += '.';
    return text.append(key_);
  }

 private:
  const Path* parent_ = nullptr;
  std::string_view key_;
  size_t index_ = 0;
  bool isIndex_ = false;
};

// Reads one document into the model, remembering where in it the reader is so that every
// error names the offending key ("users[2].user.exec.args: ...").
class Reader {
 public:
  // With `keep` false, named entries are checked but not stored.
  Reader(bool internal, bool keep) : internal_(internal), keep_(keep) {}

  base::Error Top(YamlRef root, Kubeconfig& config) {
    if (!root.IsDefined() || root.IsNull()) return {};
    if (!root.IsMap())
      return Error(Path(), "expected a mapping at the top level, got " + describe(root));
    for (size_t i : root.LastOfEachKey()) {
      const std::string key = root.Key(i).Scalar();
      const Path at(key);
      YamlRef v = root.Value(i);
      base::Error err;
      if (key == "apiVersion") {
        err = String(v, at, config.apiVersion);
      } else if (key == "kind") {
        err = String(v, at, config.kind);
      } else if (key == "current-context") {
        err = String(v, at, config.currentContext);
      } else if (key == "preferences") {
        err = preferences(v, at, config.preferences);
      } else if (key == "extensions") {
        err = extensions(v, at, config.extensions);
      } else if (key == "clusters") {
        err = named(v, at, "cluster", config.clusters,
                    [this](YamlRef n, const Path& p, Cluster& c) { return cluster(n, p, c); });
      } else if (key == "users") {
        err = named(v, at, "user", config.authInfos,
                    [this](YamlRef n, const Path& p, AuthInfo& u) { return user(n, p, u); });
      } else if (key == "contexts") {
        err = named(v, at, "context", config.contexts,
                    [this](YamlRef n, const Path& p, Context& c) { return context(n, p, c); });
      } else {
        config.unknown[key] = FromYamlRef(v, PlainScalars::Verbatim);
      }
      if (err) return err;
    }
    return {};
  }

  // Items `firstIndex` on of a block contexts list, read apart from the rest of the document.
  base::Error ContextItems(YamlRef items, size_t firstIndex, Kubeconfig& config) {
    static const std::string kKey = "contexts";
    const Path at(kKey);
    return named(
        items, at, "context", config.contexts,
        [this](YamlRef n, const Path& p, Context& c) { return context(n, p, c); }, firstIndex);
  }

  // Adds the contexts read out of order.
  void Finish(Kubeconfig& config) {
    if (!contextsOutOfOrder_.empty()) config.contexts.SetAll(std::move(contextsOutOfOrder_));
  }

  base::Error String(YamlRef v, const Path& path, std::string& out) {
    if (!v.IsDefined() || v.IsNull()) return out.clear(), base::Error();
    if (!v.IsScalar()) return Error(path, "expected a string, got " + describe(v));
    out = v.Scalar();
    return {};
  }

 private:
  static std::string describe(YamlRef v) {
    if (v.IsMap()) return "a mapping";
    if (v.IsSequence()) return "a list";
    if (v.IsNull()) return "null";
    return "\"" + v.Scalar() + "\"";
  }

  static base::Error Error(const Path& path, const std::string& what) {
    return base::Error(path.empty() ? what : path.str() + ": " + what);
  }

  base::Error boolean(YamlRef v, const Path& path, bool& out) {
    if (!v.IsDefined() || v.IsNull()) return out = false, base::Error();
    if (v.IsScalar() && v.Plain()) {
      static const std::set<std::string> kTrue = {"true", "True", "TRUE", "yes", "Yes", "YES",
                                                  "on",   "On",   "ON",   "y",   "Y"};
      static const std::set<std::string> kFalse = {"false", "False", "FALSE", "no", "No", "NO",
                                                   "off",   "Off",   "OFF",   "n",  "N"};
      if (kTrue.contains(v.Scalar())) return out = true, base::Error();
      if (kFalse.contains(v.Scalar())) return out = false, base::Error();
    }
    return Error(path, "expected a boolean, got " + describe(v));
  }

  base::Error data(YamlRef v, const Path& path, std::string& out) {
    std::string text;
    if (auto err = String(v, path, text)) return err;
    auto decoded = base::DecodeBase64(text);
    if (!decoded) return decoded.error().Wrap(path.str());
    out = std::move(*decoded);
    return {};
  }

  base::Error strings(YamlRef v, const Path& path, std::vector<std::string>& out) {
    out.clear();
    if (v.IsNull()) return {};
    if (!v.IsSequence()) return Error(path, "expected a list, got " + describe(v));
    for (size_t i = 0; i < v.size(); ++i) {
      out.emplace_back();
      if (auto err = String(v.Item(i), Path(path, i), out.back())) return err;
    }
    return {};
  }

  base::Error mapping(YamlRef v, const Path& path) {
    if (v.IsNull() || v.IsMap()) return {};
    return Error(path, "expected a mapping, got " + describe(v));
  }

  // What a stanza's reader of known keys returns: the outcome of reading a known key, or
  // nullopt for a key it does not know.
  using Field = std::optional<base::Error>;

  // The keys of a stanza: `known` reads the known ones; the others are kept in `unknown`.
  template <typename F>
  base::Error fields(YamlRef v, const Path& path, UnknownFields& unknown, F&& known) {
    if (auto err = mapping(v, path)) return err;
    if (v.IsNull()) return {};
    for (size_t i : v.LastOfEachKey()) {
      std::string key = v.Key(i).Scalar();
      const Field read = known(key, v.Value(i), Path(path, key));
      if (!read) unknown[key] = FromYamlRef(v.Value(i), PlainScalars::Verbatim);
      if (read && *read) return *read;
    }
    return {};
  }

  // A named list ("- name: n\n  <item>: {...}"), or in the internal form a mapping from name
  // to stanza. A repeated name fails.
  template <typename Out, typename F>
  base::Error named(YamlRef v, const Path& path, const std::string& itemKey, Out& out, F&& read,
                    size_t firstIndex = 0) {
    constexpr bool kContexts = std::is_same_v<Out, ContextIndex>;
    using T = typename Out::mapped_type;
    if (v.IsNull()) return {};
    // The names not known to be new by their order; a contexts list read in pieces shares them.
    std::set<std::string> local;
    std::set<std::string>& seen = kContexts ? contextNames_ : local;
    T scratch;
    // Reads an item's stanza and the keys beside it into `entry`.
    const auto item = [&](YamlRef node, const Path& at, T& entry) -> base::Error {
      for (size_t k : node.LastOfEachKey()) {
        std::string key = node.Key(k).Scalar();
        if (key == "name") continue;
        if (key == itemKey) {
          if (auto err = read(node.Value(k), Path(at, key), entry)) return err;
        } else {
          entry.entryUnknown[key] = FromYamlRef(node.Value(k), PlainScalars::Verbatim);
        }
      }
      return {};
    };
    // Keeps the entry read into `scratch` under `name`, whose place is not known.
    const auto keep = [&](std::string name) {
      if (!keep_) return;
      if constexpr (kContexts) {
        contextsOutOfOrder_.emplace_back(std::move(name), std::move(scratch));
      } else {
        out[std::move(name)] = std::move(scratch);
      }
    };
    if (internal_ && v.IsMap()) {
      for (size_t i : v.LastOfEachKey()) {
        std::string name = v.Key(i).Scalar();
        scratch = T{};
        if (auto err = read(v.Value(i), Path(path, name), scratch)) return err;
        keep(std::move(name));
      }
      return {};
    }
    if (!v.IsSequence()) return Error(path, "expected a list, got " + describe(v));
    for (size_t i = 0; i < v.size(); ++i) {
      const Path at(path, firstIndex + i);
      const YamlRef node = v.Item(i);
      if (!node.IsMap()) return Error(at, "expected a mapping, got " + describe(node));
      std::string name;
      if (auto err = String(node.Get("name"), Path(at, "name"), name)) return err;
      scratch = T{};
      // Names in order (as kubectl and this program write them) cannot repeat an earlier one:
      // each goes to the end without a search.
      if (keep_ && comesLast(out, name)) {
        if (auto err = item(node, at, scratch)) return err;
        if constexpr (kContexts) {
          out.Append(name, scratch);
        } else {
          out.emplace_hint(out.end(), std::move(name), std::move(scratch));
        }
        continue;
      }
      if (!seen.insert(name).second || out.contains(name)) {
        return Error(path, "duplicate name \"" + name + "\" in list");
      }
      if (auto err = item(node, at, scratch)) return err;
      keep(std::move(name));
    }
    return {};
  }

  static bool comesLast(const ContextIndex& out, const std::string& name) {
    return out.ComesLast(name);
  }
  template <typename Map>
  static bool comesLast(const Map& out, const std::string& name) {
    return out.empty() || out.rbegin()->first < name;
  }

  base::Error extensions(YamlRef v, const Path& path, Extensions& out) {
    if (v.IsNull()) return {};
    if (internal_ && v.IsMap()) {
      for (size_t i = 0; i < v.size(); ++i)
        out[v.Key(i).Scalar()] =
            FromYamlRef(v.Value(i), PlainScalars::AsKubectlReads);  // last wins
      return {};
    }
    if (!v.IsSequence()) return Error(path, "expected a list, got " + describe(v));
    for (size_t i = 0; i < v.size(); ++i) {
      const Path at(path, i);
      const YamlRef item = v.Item(i);
      if (!item.IsMap()) return Error(at, "expected a mapping, got " + describe(item));
      std::string name;
      if (auto err = String(item.Get("name"), Path(at, "name"), name)) return err;
      if (out.contains(name)) return Error(path, "duplicate name \"" + name + "\" in list");
      out[name] = FromYamlRef(item.Get("extension"), PlainScalars::AsKubectlReads);
    }
    return {};
  }

  base::Error preferences(YamlRef v, const Path& path, Preferences& p) {
    return fields(v, path, p.unknown,
                  [&](const std::string& k, YamlRef n, const Path& at) -> Field {
                    if (k == "colors") return boolean(n, at, p.colors);
                    if (k == "extensions") return extensions(n, at, p.extensions);
                    return std::nullopt;
                  });
  }

  base::Error cluster(YamlRef v, const Path& path, Cluster& c) {
    return fields(v, path, c.unknown,
                  [&](const std::string& k, YamlRef n, const Path& at) -> Field {
                    if (k == "server") return String(n, at, c.server);
                    if (k == "tls-server-name") return String(n, at, c.tlsServerName);
                    if (k == "insecure-skip-tls-verify")
                      return boolean(n, at, c.insecureSkipTlsVerify);
                    if (k == "certificate-authority") return String(n, at, c.certificateAuthority);
                    if (k == "certificate-authority-data")
                      return data(n, at, c.certificateAuthorityData);
                    if (k == "proxy-url") return String(n, at, c.proxyUrl);
                    if (k == "disable-compression") return boolean(n, at, c.disableCompression);
                    if (k == "extensions") return extensions(n, at, c.extensions);
                    return std::nullopt;
                  });
  }

  base::Error context(YamlRef v, const Path& path, Context& c) {
    return fields(v, path, c.unknown,
                  [&](const std::string& k, YamlRef n, const Path& at) -> Field {
                    if (k == "cluster") return String(n, at, c.cluster);
                    if (k == "user") return String(n, at, c.authInfo);
                    if (k == "namespace") return String(n, at, c.namespace_);
                    if (k == "extensions") return extensions(n, at, c.extensions);
                    return std::nullopt;
                  });
  }

  base::Error user(YamlRef v, const Path& path, AuthInfo& u) {
    return fields(v, path, u.unknown,
                  [&](const std::string& k, YamlRef n, const Path& at) -> Field {
                    if (k == "client-certificate") return String(n, at, u.clientCertificate);
                    if (k == "client-certificate-data") return data(n, at, u.clientCertificateData);
                    if (k == "client-key") return String(n, at, u.clientKey);
                    if (k == "client-key-data") return data(n, at, u.clientKeyData);
                    if (k == "token") return String(n, at, u.token);
                    if (k == "tokenFile") return String(n, at, u.tokenFile);
                    if (k == "as") return String(n, at, u.impersonate);
                    if (k == "as-uid") return String(n, at, u.impersonateUid);
                    if (k == "as-groups") return strings(n, at, u.impersonateGroups);
                    if (k == "as-user-extra") return userExtra(n, at, u.impersonateUserExtra);
                    if (k == "username") return String(n, at, u.username);
                    if (k == "password") return String(n, at, u.password);
                    if (k == "auth-provider") return authProvider(n, at, u.authProvider);
                    if (k == "exec") return exec(n, at, u.exec);
                    if (k == "extensions") return extensions(n, at, u.extensions);
                    return std::nullopt;
                  });
  }

  base::Error userExtra(YamlRef v, const Path& path,
                        std::map<std::string, std::vector<std::string>>& out) {
    if (auto err = mapping(v, path)) return err;
    if (v.IsNull()) return {};
    for (size_t i : v.LastOfEachKey()) {
      std::string key = v.Key(i).Scalar();
      if (auto err = strings(v.Value(i), Path(path, key), out[key])) return err;
    }
    return {};
  }

  base::Error authProvider(YamlRef v, const Path& path, std::optional<AuthProviderConfig>& out) {
    if (v.IsNull()) return out.reset(), base::Error();
    AuthProviderConfig& a = out.emplace();
    return fields(v, path, a.unknown,
                  [&](const std::string& k, YamlRef n, const Path& at) -> Field {
                    if (k == "name") return String(n, at, a.name);
                    if (k != "config") return std::nullopt;
                    if (auto err = mapping(n, at); err || n.IsNull()) return err;
                    a.configListed = true;
                    for (size_t i : n.LastOfEachKey()) {
                      std::string key = n.Key(i).Scalar();
                      if (auto err = String(n.Value(i), Path(at, key), a.config[key])) return err;
                    }
                    return base::Error();
                  });
  }

  base::Error exec(YamlRef v, const Path& path, std::optional<ExecConfig>& out) {
    if (v.IsNull()) return out.reset(), base::Error();
    ExecConfig& e = out.emplace();
    base::Error result =
        fields(v, path, e.unknown, [&](const std::string& k, YamlRef n, const Path& at) -> Field {
          if (k == "command") return String(n, at, e.command);
          if (k == "args") {
            e.argsListed = n.IsSequence();
            return strings(n, at, e.args);
          }
          if (k == "apiVersion") return String(n, at, e.apiVersion);
          if (k == "installHint") return String(n, at, e.installHint);
          if (k == "provideClusterInfo") return boolean(n, at, e.provideClusterInfo);
          if (k == "interactiveMode") return String(n, at, e.interactiveMode);
          if (k != "env") return std::nullopt;
          if (n.IsNull()) return base::Error();
          if (!n.IsSequence()) return Error(at, "expected a list, got " + describe(n));
          e.envListed = true;
          for (size_t i = 0; i < n.size(); ++i) {
            const Path item(at, i);
            const YamlRef entry = n.Item(i);
            if (!entry.IsMap()) return Error(item, "expected a mapping, got " + describe(entry));
            ExecEnvVar& var = e.env.emplace_back();
            if (auto err = String(entry.Get("name"), Path(item, "name"), var.name)) return err;
            if (auto err = String(entry.Get("value"), Path(item, "value"), var.value)) return err;
          }
          return base::Error();
        });
    const bool defaultsToIfAvailable = e.apiVersion == "client.authentication.k8s.io/v1beta1" ||
                                       e.apiVersion == "client.authentication.k8s.io/v1alpha1";
    if (e.interactiveMode.empty() && defaultsToIfAvailable) e.interactiveMode = "IfAvailable";
    return result;
  }

  bool internal_;
  bool keep_;
  // Contexts read whose names did not come after every name before them: added in one merge
  // at the end, not one insertion each.
  std::vector<std::pair<std::string, Context>> contextsOutOfOrder_;
  std::set<std::string> contextNames_;
};

// A block list of contexts cut out of a document: "contexts:" alone on a line at the start of
// the line, then items that each begin with "- " at the start of a line (as kubectl and this
// program write them). A kubeconfig of 750,000 contexts (85 MB) then never holds the syntax
// tree of the whole list, only that of one piece at a time: the run's peak memory drops by
// the size of that tree (130 MB).
struct ContextsBlock {
  std::string_view head, tail;           // the document before and after the list
  std::vector<std::string_view> pieces;  // the list's items, kItemsPerPiece at a time
  std::vector<size_t> firstIndex;        // the index of each piece's first item
  size_t items = 0;
};

constexpr size_t kItemsPerPiece = 4096;

// A file's bytes, which the document's contexts view.
using Source = std::shared_ptr<const std::string>;

// The line of `text` that starts at `at`, without its line break; `next` is where the next one
// starts.
std::string_view lineAt(std::string_view text, size_t at, size_t& next) {
  const size_t end = text.find('\n', at);
  next = end == std::string_view::npos ? text.size() : end + 1;
  std::string_view line = text.substr(at, (end == std::string_view::npos ? text.size() : end) - at);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

bool blankOrComment(std::string_view line) {
  const size_t first = line.find_first_not_of(" \t");
  return first == std::string_view::npos || line[first] == '#';
}

std::optional<ContextsBlock> findContextsBlock(std::string_view text) {
  size_t start = text.starts_with("contexts:") ? 0 : text.find("\ncontexts:");
  if (start == std::string_view::npos) return std::nullopt;
  if (start > 0) ++start;
  size_t next = 0;
  const std::string_view header = lineAt(text, start, next);
  if (header.find_first_not_of(" \t", 9) != std::string_view::npos) return std::nullopt;
  ContextsBlock block;
  block.head = text.substr(0, start);
  size_t pieceStart = next, items = 0, at = next;
  while (at < text.size()) {
    const std::string_view line = lineAt(text, at, next);
    const bool item = line == "-" || line.starts_with("- ");
    if (!item && !line.empty() && line[0] != ' ' && !blankOrComment(line)) break;
    if (item) {
      if (items > 0 && items % kItemsPerPiece == 0) {
        block.pieces.push_back(text.substr(pieceStart, at - pieceStart));
        block.firstIndex.push_back(items - kItemsPerPiece);
        pieceStart = at;
      }
      ++items;
    }
    at = next;
  }
  if (items == 0) return std::nullopt;
  block.pieces.push_back(text.substr(pieceStart, at - pieceStart));
  block.firstIndex.push_back((items - 1) / kItemsPerPiece * kItemsPerPiece);
  block.items = items;
  block.tail = text.substr(at);
  return block;
}

// The apiVersion and kind the document gives ("" where it gives none), read before anything
// else because the version decides the form.
base::Error versionAndKind(YamlRef doc, std::string& apiVersion, std::string& kind) {
  Reader probe(false, true);
  if (!doc.IsMap()) return {};
  if (doc.Get("apiVersion").IsDefined()) {
    if (auto err = probe.String(doc.Get("apiVersion"), Path("apiVersion"), apiVersion)) return err;
  }
  if (doc.Get("kind").IsDefined()) {
    if (auto err = probe.String(doc.Get("kind"), Path("kind"), kind)) return err;
  }
  return {};
}

base::Error checkVersion(const std::string& apiVersion, const std::string& kind) {
  if (!apiVersion.empty() && apiVersion != "v1" && apiVersion != "__internal") {
    return base::Error("no kind \"" + (kind.empty() ? std::string("Config") : kind) +
                       "\" is registered for version \"" + apiVersion + "\"");
  }
  if (!kind.empty() && kind != "Config") {
    return base::Error("no kind \"" + kind + "\" is registered for version \"" +
                       (apiVersion.empty() ? std::string("v1") : apiVersion) + "\"");
  }
  return {};
}

void defaults(Kubeconfig& config) {
  if (config.apiVersion.empty()) config.apiVersion = "v1";
  if (config.kind.empty()) config.kind = "Config";
}

// Adds the contexts of `lines`, which view the bytes `contexts` holds, when their names come
// in order after every name held (none can then repeat another); false, adding none, otherwise.
bool appendLines(const std::vector<ContextLine>& lines, ContextIndex& contexts) {
  if (lines.empty() || !contexts.ComesLast(lines.front().name)) return false;
  for (size_t i = 1; i < lines.size(); ++i) {
    if (!(lines[i - 1].name < lines[i].name)) return false;
  }
  for (const ContextLine& c : lines) {
    contexts.AppendViewing({c.name, c.cluster, c.authInfo, c.namespace_});
  }
  return true;
}

// The document read with its contexts list in pieces; nullopt where that cannot give exactly
// what reading it whole gives (the whole document is read then): a piece or the rest needs the
// full YAML reader, a top-level key is given on both sides of the list or the list twice, or
// the internal form, whose lists may be mappings.
std::optional<Result<Kubeconfig>> loadInPieces(const ContextsBlock& block, const Source& source) {
  std::optional<YamlDoc> head = YamlDoc::ParseFast(block.head);
  std::optional<YamlDoc> tail = YamlDoc::ParseFast(block.tail);
  if (!head || !tail) return std::nullopt;
  const YamlRef headRoot = head->Root(), tailRoot = tail->Root();
  for (const YamlRef side : {headRoot, tailRoot}) {
    if (side.IsDefined() && !side.IsNull() && !side.IsMap()) return std::nullopt;
    if (side.IsMap() && side.Get("contexts").IsDefined()) return std::nullopt;
  }
  if (headRoot.IsMap()) {
    for (size_t i = 0; i < headRoot.size(); ++i) {
      if (tailRoot.Get(headRoot.Key(i).Text()).IsDefined()) return std::nullopt;
    }
  }
  std::string apiVersion, kind;
  if (auto err = versionAndKind(headRoot, apiVersion, kind)) return Fail(err);
  if (auto err = versionAndKind(tailRoot, apiVersion, kind)) return Fail(err);
  if (apiVersion == "__internal") return std::nullopt;
  if (auto err = checkVersion(apiVersion, kind)) return Fail(err);
  Kubeconfig config;
  config.contexts.HoldBytes(source);
  config.contexts.Reserve(block.items);
  Reader reader(false, true);
  if (auto err = reader.Top(headRoot, config)) return Fail(err);
  std::vector<ContextLine> lines;
  for (size_t p = 0; p < block.pieces.size(); ++p) {
    if (ReadContextLines(block.pieces[p], lines) && appendLines(lines, config.contexts)) continue;
    std::optional<YamlDoc> piece = YamlDoc::ParseFast(block.pieces[p]);
    if (!piece || !piece->Root().IsSequence()) return std::nullopt;
    if (auto err = reader.ContextItems(piece->Root(), block.firstIndex[p], config)) {
      return Fail(err);
    }
  }
  if (auto err = reader.Top(tailRoot, config)) return Fail(err);
  reader.Finish(config);
  defaults(config);
  return config;
}

// The document in `data`. Keeping its entries, the contexts of its usual form view `source`,
// which must hold `data`.
Result<Kubeconfig> load(std::string_view data, bool keep, const Source& source) {
  if (auto err = checkText(data)) return Fail(err);
  if (keep) {
    if (auto block = findContextsBlock(data)) {
      if (auto config = loadInPieces(*block, source)) return std::move(*config);
    }
  }
  std::optional<YamlDoc> parsed = YamlDoc::ParseFast(data);
  if (!parsed) {
    auto slow = YamlDoc::ParseSlow(data);
    if (!slow) return Fail(slow.error());
    if (auto err = checkSlowDoc(slow->Root(), false)) return Fail(err);
    parsed = std::move(*slow);
  }
  const YamlRef doc = parsed->Root();
  Kubeconfig config;
  std::string apiVersion, kind;
  if (auto err = versionAndKind(doc, apiVersion, kind)) return Fail(err);
  if (auto err = checkVersion(apiVersion, kind)) return Fail(err);
  Reader reader(apiVersion == "__internal", keep);
  if (auto err = reader.Top(doc, config)) return Fail(err);
  reader.Finish(config);
  defaults(config);
  return config;
}

// The file at `path` and the document it holds; `keep` as for load. The system's reason for a
// failed read is lower-cased as kubectl prints it.
Result<KubeconfigFile> loadFile(const std::filesystem::path& path, bool keep) {
  auto text = base::ReadFile(path);
  if (!text) return Fail(base::LowerCaseReason(text.error()));
  auto bytes = std::make_shared<const std::string>(std::move(*text));
  auto config = load(*bytes, keep, bytes);
  if (!config)
    return Fail(config.error().Wrap("error loading config file \"" + path.string() + "\""));
  config->location = path;
  return KubeconfigFile{.bytes = std::move(bytes), .document = std::move(*config)};
}

Result<Kubeconfig> documentOf(Result<KubeconfigFile> file) {
  if (!file) return Fail(file.error());
  return std::move(file->document);
}

}  // namespace

Result<Kubeconfig> LoadKubeconfig(std::string_view data) {
  const auto source = std::make_shared<const std::string>(data);
  return load(*source, true, source);
}

Result<Kubeconfig> LoadKubeconfigFile(const std::filesystem::path& path) {
  return documentOf(loadFile(path, true));
}

Result<KubeconfigFile> ReadKubeconfigFile(const std::filesystem::path& path) {
  return loadFile(path, true);
}

Result<Kubeconfig> CheckKubeconfigFile(const std::filesystem::path& path) {
  return documentOf(loadFile(path, false));
}

}  // namespace kube
