// Decoding the configuration node tree into ClientConfig records.
#include <functional>
#include <string>

#include "base/yaml.hpp"
#include "runtime/config/codec.hpp"
#include "runtime/config/scalar_text.hpp"

namespace runtime {
namespace {

constexpr const char *kStrTag = "tag:yaml.org,2002:str";
constexpr const char *kBinaryTag = "tag:yaml.org,2002:binary";
// Aliases let a small document stand for a huge or endlessly deep tree; the decoder stops well
// before either hurts.
constexpr long kMaxVisitedNodes = 2'000'000;

const char *kindName(const YAML::Node &node) {
  switch (node.Type()) {
  case YAML::NodeType::Scalar:
    return "a scalar";
  case YAML::NodeType::Sequence:
    return "a sequence";
  case YAML::NodeType::Map:
    return "a mapping";
  default:
    return "null";
  }
}

bool isNull(const YAML::Node &node) { return !node.IsDefined() || node.IsNull(); }

class Decoder {
public:
  base::Error Fail(const YAML::Node &node, const std::string &path, const std::string &what) {
    const YAML::Mark mark = node.Mark();
    std::string where;
    if (!mark.is_null()) {
      where = "line " + std::to_string(mark.line + 1) + ", column " +
              std::to_string(mark.column + 1) + ": ";
    }
    return base::Error(where + (path.empty() ? "" : path + ": ") + what);
  }

  base::Error Visit(const YAML::Node &node, const std::string &path, int depth) {
    if (++visited_ > kMaxVisitedNodes) {
      return Fail(node, path, "document expands to too many nodes (excessive aliasing?)");
    }
    if (depth > base::kMaxYamlDepth) {
      return Fail(node, path,
                  "nested deeper than " + std::to_string(base::kMaxYamlDepth) + " levels");
    }
    return {};
  }

  base::Error String(const YAML::Node &node, const std::string &path, std::string &out) {
    if (auto err = Visit(node, path, 0))
      return err;
    if (isNull(node)) {
      out.clear();
      return {};
    }
    if (!node.IsScalar())
      return Fail(node, path, "expected a string, found " + std::string(kindName(node)));
    out = node.Scalar();
    return {};
  }

  base::Error Bytes(const YAML::Node &node, const std::string &path, std::string &out) {
    if (auto err = String(node, path, out))
      return err;
    if (node.IsScalar() && node.Tag() == kBinaryTag) {
      auto decoded = internal::base64Decode(out);
      if (!decoded)
        return Fail(node, path, "malformed base64 in !!binary value");
      out = std::move(*decoded);
    }
    return {};
  }

  base::Error Time(const YAML::Node &node, const std::string &path, std::optional<Timestamp> &out) {
    std::string text;
    if (auto err = String(node, path, text))
      return err;
    if (text.empty()) {
      out.reset();
      return {};
    }
    auto parsed = ParseRfc3339(text);
    if (!parsed)
      return Fail(node, path, parsed.error().Message());
    out = *parsed;
    return {};
  }

  base::Error StringList(const YAML::Node &node, const std::string &path,
                         std::vector<std::string> &out) {
    return List(
        node, path,
        [&](const YAML::Node &item, const std::string &itemPath) {
          return String(item, itemPath, out.emplace_back());
        },
        out);
  }

  template <typename T, typename Item>
  base::Error List(const YAML::Node &node, const std::string &path, const Item &item,
                   std::vector<T> &out) {
    out.clear();
    if (auto err = Visit(node, path, 0))
      return err;
    if (isNull(node))
      return {};
    if (!node.IsSequence()) {
      return Fail(node, path, "expected a sequence, found " + std::string(kindName(node)));
    }
    size_t index = 0;
    for (const auto &entry : node) {
      if (auto err = item(entry, path + "[" + std::to_string(index++) + "]"))
        return err;
    }
    return {};
  }

  // Calls `field(key, value, keyPath)` for each entry of a mapping; null gives no entries.
  // `present` tells whether the node was a mapping at all.
  template <typename Field>
  base::Error Mapping(const YAML::Node &node, const std::string &path, const Field &field,
                      bool *present = nullptr) {
    if (present)
      *present = false;
    if (auto err = Visit(node, path, 0))
      return err;
    if (isNull(node))
      return {};
    if (!node.IsMap())
      return Fail(node, path, "expected a mapping, found " + std::string(kindName(node)));
    if (present)
      *present = true;
    for (const auto &entry : node) {
      if (!entry.first.IsScalar()) {
        return Fail(entry.first, path,
                    "mapping key must be a scalar, found " + std::string(kindName(entry.first)));
      }
      const std::string &key = entry.first.Scalar();
      if (auto err = field(key, entry.second, path.empty() ? key : path + "." + key))
        return err;
    }
    return {};
  }

  base::Error StringMap(const YAML::Node &node, const std::string &path,
                        std::optional<std::map<std::string, std::string>> &out) {
    std::map<std::string, std::string> values;
    bool present = false;
    auto err = Mapping(
        node, path,
        [&](const std::string &key, const YAML::Node &value, const std::string &keyPath) {
          return String(value, keyPath, values[key]);
        },
        &present);
    if (err)
      return err;
    if (present) {
      out = std::move(values);
    } else {
      out.reset();
    }
    return {};
  }

  base::Error Metadata(const YAML::Node &node, const std::string &path, int depth,
                       MetadataValue &out) {
    if (auto err = Visit(node, path, depth))
      return err;
    if (isNull(node)) {
      out = MetadataValue();
    } else if (node.IsScalar()) {
      const std::string &tag = node.Tag();
      // Quoted and block scalars carry the "!" tag: they are strings whatever their text.
      bool plain = tag == "?" || (tag != "!" && tag != kStrTag && tag != kBinaryTag);
      out = plain ? internal::resolvePlainScalar(node.Scalar()) : MetadataValue(node.Scalar());
    } else if (node.IsSequence()) {
      MetadataValue::List list;
      size_t index = 0;
      for (const auto &item : node) {
        if (auto err = Metadata(item, path + "[" + std::to_string(index++) + "]", depth + 1,
                                list.emplace_back())) {
          return err;
        }
      }
      out = MetadataValue(std::move(list));
    } else {
      MetadataValue::Map map;
      auto err =
          Mapping(node, path,
                  [&](const std::string &key, const YAML::Node &value, const std::string &keyPath) {
                    return Metadata(value, keyPath, depth + 1, map[key]);
                  });
      if (err)
        return err;
      out = MetadataValue(std::move(map));
    }
    return {};
  }

  // A record: null leaves it absent; a mapping fills it through `fields(key, value, path)`.
  template <typename T, typename Fields>
  base::Error Record(const YAML::Node &node, const std::string &path, std::optional<T> &out,
                     const Fields &fields) {
    T record{};
    bool present = false;
    auto err = Mapping(
        node, path,
        [&](const std::string &key, const YAML::Node &value, const std::string &keyPath) {
          return fields(record, key, value, keyPath);
        },
        &present);
    if (err)
      return err;
    if (present) {
      out = std::move(record);
    } else {
      out.reset();
    }
    return {};
  }

private:
  long visited_ = 0;
};

using Node = YAML::Node;
using Path = std::string;

base::Error decodeAuth(Decoder &d, GlobalServerAuth &a, const std::string &key, const Node &v,
                       const Path &p) {
  if (key == "issuer")
    return d.String(v, p, a.Issuer);
  if (key == "userName")
    return d.String(v, p, a.UserName);
  if (key == "permissions")
    return d.StringList(v, p, a.Permissions);
  if (key == "accessToken")
    return d.String(v, p, a.AccessToken);
  if (key == "IDToken")
    return d.String(v, p, a.IDToken);
  if (key == "refresh_token")
    return d.String(v, p, a.RefreshToken);
  if (key == "expiration")
    return d.Time(v, p, a.Expiration);
  if (key == "type")
    return d.String(v, p, a.Type);
  return {};
}

base::Error decodeContext(Decoder &d, Context &c, const std::string &key, const Node &v,
                          const Path &p) {
  if (key == "name")
    return d.String(v, p, c.Name);
  if (key == "contextType")
    return d.String(v, p, c.ContextType);
  if (key == "globalOpts") {
    return d.Record(
        v, p, c.GlobalOpts,
        [&](GlobalServer &g, const std::string &k, const Node &gv, const Path &gp) -> base::Error {
          if (k == "endpoint")
            return d.String(gv, gp, g.Endpoint);
          if (k == "auth") {
            std::optional<GlobalServerAuth> auth;
            auto err = d.Record(gv, gp, auth,
                                [&](GlobalServerAuth &a, const std::string &ak, const Node &av,
                                    const Path &ap) { return decodeAuth(d, a, ak, av, ap); });
            g.Auth = auth.value_or(GlobalServerAuth{});
            return err;
          }
          return {};
        });
  }
  if (key == "clusterOpts") {
    return d.Record(
        v, p, c.ClusterOpts,
        [&](ClusterServer &s, const std::string &k, const Node &sv, const Path &sp) -> base::Error {
          if (k == "endpoint")
            return d.String(sv, sp, s.Endpoint);
          if (k == "path")
            return d.String(sv, sp, s.Path);
          if (k == "context")
            return d.String(sv, sp, s.Context);
          return {};
        });
  }
  if (key == "additionalMetadata") {
    c.AdditionalMetadata.clear();
    return d.Mapping(v, p, [&](const std::string &k, const Node &mv, const Path &mp) {
      return d.Metadata(mv, mp, 1, c.AdditionalMetadata[k]);
    });
  }
  return {};
}

base::Error decodeClientOptions(Decoder &d, ClientOptions &o, const std::string &key, const Node &v,
                                const Path &p) {
  if (key == "env")
    return d.StringMap(v, p, o.Env);
  if (key == "features") {
    std::map<std::string, FeatureMap> features;
    bool present = false;
    auto err = d.Mapping(
        v, p,
        [&](const std::string &plugin, const Node &fv, const Path &fp) {
          std::optional<FeatureMap> flags;
          auto ferr = d.StringMap(fv, fp, flags);
          features[plugin] = flags.value_or(FeatureMap{});
          return ferr;
        },
        &present);
    if (err)
      return err;
    if (present) {
      o.Features = std::move(features);
    } else {
      o.Features.reset();
    }
  }
  return {};
}

base::Error decodeDiscovery(Decoder &d, PluginDiscovery &s, const std::string &key, const Node &v,
                            const Path &p) {
  if (key == "oci") {
    return d.Record(
        v, p, s.OCI,
        [&](OCIDiscovery &r, const std::string &k, const Node &rv, const Path &rp) -> base::Error {
          if (k == "name")
            return d.String(rv, rp, r.Name);
          if (k == "image")
            return d.String(rv, rp, r.Image);
          return {};
        });
  }
  if (key == "rest") {
    return d.Record(v, p, s.REST,
                    [&](GenericRESTDiscovery &r, const std::string &k, const Node &rv,
                        const Path &rp) -> base::Error {
                      if (k == "name")
                        return d.String(rv, rp, r.Name);
                      if (k == "endpoint")
                        return d.String(rv, rp, r.Endpoint);
                      if (k == "basePath")
                        return d.String(rv, rp, r.BasePath);
                      return {};
                    });
  }
  if (key == "k8s") {
    return d.Record(v, p, s.Kubernetes,
                    [&](KubernetesDiscovery &r, const std::string &k, const Node &rv,
                        const Path &rp) -> base::Error {
                      if (k == "name")
                        return d.String(rv, rp, r.Name);
                      if (k == "path")
                        return d.String(rv, rp, r.Path);
                      if (k == "context")
                        return d.String(rv, rp, r.Context);
                      if (k == "kubeConfigBytes")
                        return d.Bytes(rv, rp, r.KubeConfigBytes);
                      if (k == "version")
                        return d.String(rv, rp, r.Version);
                      return {};
                    });
  }
  if (key == "local") {
    return d.Record(v, p, s.Local,
                    [&](LocalDiscovery &r, const std::string &k, const Node &rv,
                        const Path &rp) -> base::Error {
                      if (k == "name")
                        return d.String(rv, rp, r.Name);
                      if (k == "path")
                        return d.String(rv, rp, r.Path);
                      return {};
                    });
  }
  return {};
}

base::Error decodeCoreCli(Decoder &d, CoreCliOptions &o, const std::string &key, const Node &v,
                          const Path &p) {
  if (key == "ceipOptIn")
    return d.String(v, p, o.CEIPOptIn);
  if (key == "cliId")
    return d.String(v, p, o.CliID);
  if (key == "telemetry") {
    return d.Record(v, p, o.TelemetryOptions,
                    [&](TelemetryOptions &t, const std::string &k, const Node &tv,
                        const Path &tp) -> base::Error {
                      if (k == "source")
                        return d.String(tv, tp, t.Source);
                      return {};
                    });
  }
  if (key == "discoverySources") {
    return d.List(
        v, p,
        [&](const Node &item, const Path &ip) {
          std::optional<PluginDiscovery> source;
          auto err = d.Record(item, ip, source,
                              [&](PluginDiscovery &s, const std::string &k, const Node &sv,
                                  const Path &sp) { return decodeDiscovery(d, s, k, sv, sp); });
          o.DiscoverySources.push_back(source.value_or(PluginDiscovery{}));
          return err;
        },
        o.DiscoverySources);
  }
  return {};
}

base::Error decodeCert(Decoder &d, Cert &c, const std::string &key, const Node &v, const Path &p) {
  if (key == "host")
    return d.String(v, p, c.Host);
  if (key == "caCertData")
    return d.String(v, p, c.CACertData);
  if (key == "insecure")
    return d.String(v, p, c.Insecure);
  if (key == "skipCertVerify")
    return d.String(v, p, c.SkipCertVerify);
  return {};
}

base::Error decodeRoot(Decoder &d, ClientConfig &c, const std::string &key, const Node &v,
                       const Path &p) {
  if (key == "contexts") {
    return d.List(
        v, p,
        [&](const Node &item, const Path &ip) {
          return d.Record(item, ip, c.KnownContexts.emplace_back(),
                          [&](Context &ctx, const std::string &k, const Node &cv, const Path &cp) {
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
                    [&](ClientOptions &o, const std::string &k, const Node &ov, const Path &op) {
                      return decodeClientOptions(d, o, k, ov, op);
                    });
  }
  if (key == "cli") {
    return d.Record(v, p, c.CoreCliOptions,
                    [&](CoreCliOptions &o, const std::string &k, const Node &ov, const Path &op) {
                      return decodeCoreCli(d, o, k, ov, op);
                    });
  }
  if (key == "certs") {
    return d.List(
        v, p,
        [&](const Node &item, const Path &ip) {
          return d.Record(item, ip, c.Certs.emplace_back(),
                          [&](Cert &cert, const std::string &k, const Node &cv, const Path &cp) {
                            return decodeCert(d, cert, k, cv, cp);
                          });
        },
        c.Certs);
  }
  return {};
}

} // namespace

base::Result<ClientConfig> DecodeClientConfig(const YAML::Node &node) {
  Decoder decoder;
  ClientConfig config;
  try {
    auto err = decoder.Mapping(
        node, "", [&](const std::string &key, const YAML::Node &value, const std::string &path) {
          return decodeRoot(decoder, config, key, value, path);
        });
    if (err)
      return base::Fail(err);
  } catch (const YAML::Exception &e) {
    return base::Fail(e.what());
  }
  return config;
}

} // namespace runtime
