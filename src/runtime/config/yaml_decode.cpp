// Decoding the configuration tree into ClientConfig records: strings, lists, mappings, records
// and free-form metadata, then the record layouts of the model.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/base64.hpp"
#include "base/error.hpp"
#include "base/yaml_doc.hpp"
#include "runtime/config/metadata_value.hpp"
#include "runtime/config/scalar_text.hpp"
#include "runtime/config/store_internal.hpp"
#include "runtime/config/timestamp.hpp"

namespace runtime {
namespace internal {
namespace {

using Node = base::YamlRef;
using Kind = base::YamlRef::Kind;

// A node's shape as the decoder sees it: a missing node counts as null, and a key that was a
// collection or null in the document counts as what it was.
Kind kindOf(const Node& node) {
  Kind kind = node.SourceKind();
  return kind == Kind::Undefined ? Kind::Null : kind;
}

// Where a value sits in the document ("contexts[0].globalOpts.auth"), kept as a chain of
// references to the callers' frames and made into text only for an error message.
class KeyPath {
 public:
  KeyPath() = default;
  // The value of mapping key `key` below this one (the view must outlive the result).
  KeyPath Key(std::string_view key) const { return KeyPath(this, key, kNoIndex); }
  // Item `index` of the sequence at this path.
  KeyPath Index(size_t index) const { return KeyPath(this, {}, index); }
  std::string Text() const {
    if (parent_ == nullptr) return "";
    std::string parent = parent_->Text();
    if (index_ != kNoIndex) return parent + "[" + std::to_string(index_) + "]";
    return parent.empty() ? std::string(key_) : parent + "." + std::string(key_);
  }

 private:
  static constexpr size_t kNoIndex = static_cast<size_t>(-1);
  KeyPath(const KeyPath* parent, std::string_view key, size_t index)
      : parent_(parent), key_(key), index_(index) {}
  const KeyPath* parent_ = nullptr;
  std::string_view key_;
  size_t index_ = kNoIndex;
};

// What the decoded configuration may take in memory. Aliases let a small document stand for a
// huge or endlessly deep tree, each use copying what it names; a file under the size cap can
// still list millions of entries. The decoder counts what it builds in bytes (every visited
// node, every copied text, every list's items) and stops at this bound, before allocating.
inline constexpr std::size_t kMaxDecodedBytes = std::size_t{256} << 20;
// What visiting one node counts (its share of the containers that hold it).
inline constexpr std::size_t kNodeBytes = 32;

class Decoder {
 public:
  // "line L, column C: <path>: <what>" (the position when the tree knows it).
  base::Error Fail(const Node& node, const KeyPath& path, const std::string& what) const {
    std::string text = path.Text();
    std::string where = node.Position();
    if (!where.empty()) where += ": ";
    return base::Error(where + (text.empty() ? "" : text + ": ") + what);
  }

  // Counts `bytes` more of decoded data; fails at `node` past kMaxDecodedBytes.
  base::Error Charge(const Node& node, const KeyPath& path, std::size_t bytes) {
    if (bytes > kMaxDecodedBytes - bytes_) return OverLimit(node, path);
    bytes_ += bytes;
    return {};
  }
  // The error of a document past kMaxDecodedBytes at `node`.
  base::Error OverLimit(const Node& node, const KeyPath& path) {
    bytes_ = kMaxDecodedBytes;
    return Fail(node, path,
                "the decoded configuration would take more than " +
                    std::to_string(kMaxDecodedBytes >> 20) +
                    " MiB (the limit of the configuration decode; every alias counts in full)");
  }

  // Counts a node. Its nesting needs no check here: the tree holds no more than
  // base::kMaxYamlDepth levels.
  base::Error Visit(const Node& node, const KeyPath& path) {
    return Charge(node, path, kNodeBytes);
  }

  // A scalar's text; null gives "".
  base::Error String(const Node& node, const KeyPath& path, std::string& out) {
    if (auto err = Visit(node, path)) return err;
    Kind kind = kindOf(node);
    if (kind == Kind::Null) {
      out.clear();
      return {};
    }
    if (kind != Kind::Scalar) return Fail(node, path, "expected a string, found " + kindName(kind));
    if (auto err = Charge(node, path, node.Text().size())) return err;
    out.assign(node.Text());
    return {};
  }

  // A string, base64-decoded when tagged !!binary.
  base::Error Bytes(const Node& node, const KeyPath& path, std::string& out) {
    if (auto err = String(node, path, out)) return err;
    if (node.Binary()) {
      auto decoded = base::DecodeBase64(out, base::Base64Input::Lenient);
      if (!decoded) return Fail(node, path, "malformed base64 in !!binary value");
      out = std::move(*decoded);
    }
    return {};
  }

  // RFC 3339 text; null or "" leaves the time absent.
  base::Error Time(const Node& node, const KeyPath& path, std::optional<Timestamp>& out) {
    std::string text;
    if (auto err = String(node, path, text)) return err;
    if (text.empty()) {
      out.reset();
      return {};
    }
    auto parsed = ParseRfc3339(text);
    if (!parsed) return Fail(node, path, parsed.error().Message());
    out = *parsed;
    return {};
  }

  base::Error StringList(const Node& node, const KeyPath& path, std::vector<std::string>& out) {
    return List(
        node, path,
        [&](const Node& item, const KeyPath& itemPath) {
          return String(item, itemPath, out.emplace_back());
        },
        out);
  }

  // Clears `out`, then calls `item(node, path)` for each item of a sequence; null gives none.
  template <typename T, typename Item>
  base::Error List(const Node& node, const KeyPath& path, const Item& item, std::vector<T>& out) {
    out.clear();
    if (auto err = Visit(node, path)) return err;
    Kind kind = kindOf(node);
    if (kind == Kind::Null) return {};
    if (kind != Kind::Seq) return Fail(node, path, "expected a sequence, found " + kindName(kind));
    // All items at once, before any is made: a long list is refused without growing `out`.
    const std::size_t items = node.size();
    if (items > kMaxDecodedBytes / sizeof(T)) return OverLimit(node, path);
    if (auto err = Charge(node, path, items * sizeof(T))) return err;
    out.reserve(items);
    for (size_t i = 0; i < items; ++i) {
      if (auto err = item(node.Item(i), path.Index(i))) return err;
    }
    return {};
  }

  // Calls `field(key, value, keyPath)` for each entry of a mapping; null gives no entries.
  template <typename Field>
  base::Error Mapping(const Node& node, const KeyPath& path, const Field& field) {
    if (auto err = Visit(node, path)) return err;
    Kind kind = kindOf(node);
    if (kind == Kind::Null) return {};
    if (kind != Kind::Map) return Fail(node, path, "expected a mapping, found " + kindName(kind));
    for (size_t i = 0; i < node.size(); ++i) {
      if (auto err = Entry(node.Key(i), node.Value(i), path, field)) return err;
    }
    return {};
  }

  // One entry of a mapping at `path`: the key must be a scalar.
  template <typename Field>
  base::Error Entry(const Node& key, const Node& value, const KeyPath& path, const Field& field) {
    if (kindOf(key) != Kind::Scalar) {
      return Fail(key, path, "mapping key must be a scalar, found " + kindName(kindOf(key)));
    }
    std::string_view text = key.Text();
    return field(text, value, path.Key(text));
  }

  // A mapping of strings; null leaves `out` absent.
  base::Error StringMap(const Node& node, const KeyPath& path,
                        std::optional<std::map<std::string, std::string>>& out) {
    return Record(node, path, out,
                  [&](std::map<std::string, std::string>& values, std::string_view key,
                      const Node& value, const KeyPath& keyPath) {
                    if (auto err = Charge(value, keyPath, key.size())) return err;
                    return String(value, keyPath, values[std::string(key)]);
                  });
  }

  // Any value, keeping its YAML kind.
  base::Error Metadata(const Node& node, const KeyPath& path, MetadataValue& out) {
    if (auto err = Visit(node, path)) return err;
    switch (kindOf(node)) {
      case Kind::Undefined:
      case Kind::Null: out = MetadataValue(); return {};
      case Kind::Scalar:
        if (auto err = Charge(node, path, node.Text().size())) return err;
        out = node.Resolvable() ? resolvePlainScalar(node.Text())
                                : MetadataValue(std::string(node.Text()));
        return {};
      case Kind::Seq: {
        MetadataValue::List list;
        const std::size_t items = node.size();
        if (items > kMaxDecodedBytes / sizeof(MetadataValue)) return OverLimit(node, path);
        if (auto err = Charge(node, path, items * sizeof(MetadataValue))) return err;
        list.reserve(items);
        for (size_t i = 0; i < items; ++i) {
          if (auto err = Metadata(node.Item(i), path.Index(i), list.emplace_back())) return err;
        }
        out = MetadataValue(std::move(list));
        return {};
      }
      case Kind::Map: break;
    }
    MetadataValue::Map map;
    auto err = Mapping(node, path, [&](std::string_view key, const Node& value, const KeyPath& at) {
      // A map entry: the key's text and its tree node.
      if (auto err = Charge(node, at, key.size() + sizeof(MetadataValue) + kNodeBytes)) return err;
      return Metadata(value, at, map[std::string(key)]);
    });
    if (err) return err;
    out = MetadataValue(std::move(map));
    return {};
  }

  // A record (or a map): null leaves it absent; a mapping fills it through `fields(record, key,
  // value, path)`.
  template <typename T, typename Fields>
  base::Error Record(const Node& node, const KeyPath& path, std::optional<T>& out,
                     const Fields& fields) {
    T record{};
    auto err = Mapping(node, path, [&](std::string_view key, const Node& value, const KeyPath& at) {
      return fields(record, key, value, at);
    });
    if (err) return err;
    // Read without an error, the node was either a mapping or null.
    if (kindOf(node) == Kind::Map) {
      out = std::move(record);
    } else {
      out.reset();
    }
    return {};
  }

 private:
  static std::string kindName(Kind kind) {
    switch (kind) {
      case Kind::Scalar: return "a scalar";
      case Kind::Seq: return "a sequence";
      case Kind::Map: return "a mapping";
      default: return "null";
    }
  }

  std::size_t bytes_ = 0;
};

base::Error decodeAuth(Decoder& d, GlobalServerAuth& a, std::string_view key, const Node& v,
                       const KeyPath& p) {
  if (key == "issuer") return d.String(v, p, a.Issuer);
  if (key == "userName") return d.String(v, p, a.UserName);
  if (key == "permissions") return d.StringList(v, p, a.Permissions);
  if (key == "accessToken") return d.String(v, p, a.AccessToken);
  if (key == "IDToken") return d.String(v, p, a.IDToken);
  if (key == "refresh_token") return d.String(v, p, a.RefreshToken);
  if (key == "expiration") return d.Time(v, p, a.Expiration);
  if (key == "type") return d.String(v, p, a.Type);
  return {};
}

base::Error decodeContext(Decoder& d, Context& c, std::string_view key, const Node& v,
                          const KeyPath& p) {
  if (key == "name") return d.String(v, p, c.Name);
  if (key == "contextType") return d.String(v, p, c.ContextType);
  if (key == "globalOpts") {
    return d.Record(
        v, p, c.GlobalOpts,
        [&](GlobalServer& g, std::string_view k, const Node& gv, const KeyPath& gp) -> base::Error {
          if (k == "endpoint") return d.String(gv, gp, g.Endpoint);
          if (k == "auth") {
            std::optional<GlobalServerAuth> auth;
            auto err = d.Record(gv, gp, auth,
                                [&](GlobalServerAuth& a, std::string_view ak, const Node& av,
                                    const KeyPath& ap) { return decodeAuth(d, a, ak, av, ap); });
            g.Auth = auth.value_or(GlobalServerAuth{});
            return err;
          }
          return {};
        });
  }
  if (key == "clusterOpts") {
    return d.Record(v, p, c.ClusterOpts,
                    [&](ClusterServer& s, std::string_view k, const Node& sv,
                        const KeyPath& sp) -> base::Error {
                      if (k == "endpoint") return d.String(sv, sp, s.Endpoint);
                      if (k == "path") return d.String(sv, sp, s.Path);
                      if (k == "context") return d.String(sv, sp, s.Context);
                      return {};
                    });
  }
  if (key == "additionalMetadata") {
    c.AdditionalMetadata.clear();
    return d.Mapping(v, p, [&](std::string_view k, const Node& mv, const KeyPath& mp) {
      if (auto err = d.Charge(mv, mp, k.size() + sizeof(MetadataValue))) return err;
      return d.Metadata(mv, mp, c.AdditionalMetadata[std::string(k)]);
    });
  }
  return {};
}

base::Error decodeClientOptions(Decoder& d, ClientOptions& o, std::string_view key, const Node& v,
                                const KeyPath& p) {
  if (key == "env") return d.StringMap(v, p, o.Env);
  if (key == "features") {
    return d.Record(v, p, o.Features,
                    [&](std::map<std::string, FeatureMap>& features, std::string_view plugin,
                        const Node& fv, const KeyPath& fp) {
                      std::optional<FeatureMap> flags;
                      if (auto cerr = d.Charge(fv, fp, plugin.size() + sizeof(FeatureMap))) {
                        return cerr;
                      }
                      auto ferr = d.StringMap(fv, fp, flags);
                      features[std::string(plugin)] = flags.value_or(FeatureMap{});
                      return ferr;
                    });
  }
  return {};
}

base::Error decodeDiscovery(Decoder& d, PluginDiscovery& s, std::string_view key, const Node& v,
                            const KeyPath& p) {
  if (key == "oci") {
    return d.Record(
        v, p, s.OCI,
        [&](OCIDiscovery& r, std::string_view k, const Node& rv, const KeyPath& rp) -> base::Error {
          if (k == "name") return d.String(rv, rp, r.Name);
          if (k == "image") return d.String(rv, rp, r.Image);
          return {};
        });
  }
  if (key == "rest") {
    return d.Record(v, p, s.REST,
                    [&](GenericRESTDiscovery& r, std::string_view k, const Node& rv,
                        const KeyPath& rp) -> base::Error {
                      if (k == "name") return d.String(rv, rp, r.Name);
                      if (k == "endpoint") return d.String(rv, rp, r.Endpoint);
                      if (k == "basePath") return d.String(rv, rp, r.BasePath);
                      return {};
                    });
  }
  if (key == "k8s") {
    return d.Record(v, p, s.Kubernetes,
                    [&](KubernetesDiscovery& r, std::string_view k, const Node& rv,
                        const KeyPath& rp) -> base::Error {
                      if (k == "name") return d.String(rv, rp, r.Name);
                      if (k == "path") return d.String(rv, rp, r.Path);
                      if (k == "context") return d.String(rv, rp, r.Context);
                      if (k == "kubeConfigBytes") return d.Bytes(rv, rp, r.KubeConfigBytes);
                      if (k == "version") return d.String(rv, rp, r.Version);
                      return {};
                    });
  }
  if (key == "local") {
    return d.Record(v, p, s.Local,
                    [&](LocalDiscovery& r, std::string_view k, const Node& rv,
                        const KeyPath& rp) -> base::Error {
                      if (k == "name") return d.String(rv, rp, r.Name);
                      if (k == "path") return d.String(rv, rp, r.Path);
                      return {};
                    });
  }
  return {};
}

base::Error decodeCoreCli(Decoder& d, CoreCliOptions& o, std::string_view key, const Node& v,
                          const KeyPath& p) {
  if (key == "ceipOptIn") return d.String(v, p, o.CEIPOptIn);
  if (key == "cliId") return d.String(v, p, o.CliID);
  if (key == "telemetry") {
    return d.Record(v, p, o.TelemetryOptions,
                    [&](TelemetryOptions& t, std::string_view k, const Node& tv,
                        const KeyPath& tp) -> base::Error {
                      if (k == "source") return d.String(tv, tp, t.Source);
                      return {};
                    });
  }
  if (key == "discoverySources") {
    return d.List(
        v, p,
        [&](const Node& item, const KeyPath& ip) {
          std::optional<PluginDiscovery> source;
          auto err = d.Record(item, ip, source,
                              [&](PluginDiscovery& s, std::string_view k, const Node& sv,
                                  const KeyPath& sp) { return decodeDiscovery(d, s, k, sv, sp); });
          o.DiscoverySources.push_back(source.value_or(PluginDiscovery{}));
          return err;
        },
        o.DiscoverySources);
  }
  return {};
}

base::Error decodeCert(Decoder& d, Cert& c, std::string_view key, const Node& v, const KeyPath& p) {
  if (key == "host") return d.String(v, p, c.Host);
  if (key == "caCertData") return d.String(v, p, c.CACertData);
  if (key == "insecure") return d.String(v, p, c.Insecure);
  if (key == "skipCertVerify") return d.String(v, p, c.SkipCertVerify);
  return {};
}

base::Error decodeRoot(Decoder& d, ClientConfig& c, std::string_view key, const Node& v,
                       const KeyPath& p) {
  if (key == "contexts") {
    return d.List(
        v, p,
        [&](const Node& item, const KeyPath& ip) {
          return d.Record(item, ip, c.KnownContexts.emplace_back(),
                          [&](Context& ctx, std::string_view k, const Node& cv, const KeyPath& cp) {
                            return decodeContext(d, ctx, k, cv, cp);
                          });
        },
        c.KnownContexts);
  }
  if (key == "currentContext") {
    std::optional<std::map<std::string, std::string>> current;
    auto err = d.StringMap(v, p, current);
    c.CurrentContext = current.value_or(std::map<std::string, std::string>{});
    return err;
  }
  if (key == "clientOptions") {
    return d.Record(v, p, c.ClientOptions,
                    [&](ClientOptions& o, std::string_view k, const Node& ov, const KeyPath& op) {
                      return decodeClientOptions(d, o, k, ov, op);
                    });
  }
  if (key == "cli") {
    return d.Record(v, p, c.CoreCliOptions,
                    [&](CoreCliOptions& o, std::string_view k, const Node& ov, const KeyPath& op) {
                      return decodeCoreCli(d, o, k, ov, op);
                    });
  }
  if (key == "certs") {
    return d.List(
        v, p,
        [&](const Node& item, const KeyPath& ip) {
          return d.Record(item, ip, c.Certs.emplace_back(),
                          [&](Cert& cert, std::string_view k, const Node& cv, const KeyPath& cp) {
                            return decodeCert(d, cert, k, cv, cp);
                          });
        },
        c.Certs);
  }
  return {};
}

}  // namespace

base::Result<ClientConfig> convertNodeToClientConfig(const ConfigDocument& node) {
  Decoder decoder;
  ClientConfig config;
  const KeyPath path;
  auto fields = [&](std::string_view key, const Node& value, const KeyPath& at) {
    return decodeRoot(decoder, config, key, value, at);
  };
  // The prepared root counts as one visited mapping whatever the file's root was.
  base::Error err = decoder.Visit(node.Root(), path);
  for (const auto& [key, value] : node.Entries()) {
    if (err) break;
    err = decoder.Entry(key, value, path, fields);
  }
  if (err) return base::Fail(err.Wrap("failed to convert node to ClientConfig"));
  return config;
}

}  // namespace internal
}  // namespace runtime
