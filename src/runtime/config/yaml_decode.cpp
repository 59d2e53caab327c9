// Decoding the configuration tree into ClientConfig records: the record layouts, written once
// for both trees (yaml-cpp's and the fast one) through the node adapters.
#include <string>
#include <string_view>

#include "runtime/config/codec.hpp"
#include "runtime/config/yaml_decoder.hpp"

namespace runtime {
namespace {

using internal::CppNode;
using internal::Decoder;
using internal::FastNode;
using internal::KeyPath;

template <typename N>
base::Error decodeAuth(Decoder<N>& d, GlobalServerAuth& a, std::string_view key, const N& v,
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

template <typename N>
base::Error decodeContext(Decoder<N>& d, Context& c, std::string_view key, const N& v,
                          const KeyPath& p) {
  if (key == "name") return d.String(v, p, c.Name);
  if (key == "contextType") return d.String(v, p, c.ContextType);
  if (key == "globalOpts") {
    return d.Record(
        v, p, c.GlobalOpts,
        [&](GlobalServer& g, std::string_view k, const N& gv, const KeyPath& gp) -> base::Error {
          if (k == "endpoint") return d.String(gv, gp, g.Endpoint);
          if (k == "auth") {
            std::optional<GlobalServerAuth> auth;
            auto err = d.Record(gv, gp, auth,
                                [&](GlobalServerAuth& a, std::string_view ak, const N& av,
                                    const KeyPath& ap) { return decodeAuth(d, a, ak, av, ap); });
            g.Auth = auth.value_or(GlobalServerAuth{});
            return err;
          }
          return {};
        });
  }
  if (key == "clusterOpts") {
    return d.Record(
        v, p, c.ClusterOpts,
        [&](ClusterServer& s, std::string_view k, const N& sv, const KeyPath& sp) -> base::Error {
          if (k == "endpoint") return d.String(sv, sp, s.Endpoint);
          if (k == "path") return d.String(sv, sp, s.Path);
          if (k == "context") return d.String(sv, sp, s.Context);
          return {};
        });
  }
  if (key == "additionalMetadata") {
    c.AdditionalMetadata.clear();
    return d.Mapping(v, p, [&](std::string_view k, const N& mv, const KeyPath& mp) {
      if (auto err = d.Charge(mv, mp, k.size() + sizeof(MetadataValue))) return err;
      return d.Metadata(mv, mp, 1, c.AdditionalMetadata[std::string(k)]);
    });
  }
  return {};
}

template <typename N>
base::Error decodeClientOptions(Decoder<N>& d, ClientOptions& o, std::string_view key, const N& v,
                                const KeyPath& p) {
  if (key == "env") return d.StringMap(v, p, o.Env);
  if (key == "features") {
    std::map<std::string, FeatureMap> features;
    bool present = false;
    auto err = d.Mapping(
        v, p,
        [&](std::string_view plugin, const N& fv, const KeyPath& fp) {
          std::optional<FeatureMap> flags;
          if (auto cerr = d.Charge(fv, fp, plugin.size() + sizeof(FeatureMap))) return cerr;
          auto ferr = d.StringMap(fv, fp, flags);
          features[std::string(plugin)] = flags.value_or(FeatureMap{});
          return ferr;
        },
        &present);
    if (err) return err;
    if (present) {
      o.Features = std::move(features);
    } else {
      o.Features.reset();
    }
  }
  return {};
}

template <typename N>
base::Error decodeDiscovery(Decoder<N>& d, PluginDiscovery& s, std::string_view key, const N& v,
                            const KeyPath& p) {
  if (key == "oci") {
    return d.Record(
        v, p, s.OCI,
        [&](OCIDiscovery& r, std::string_view k, const N& rv, const KeyPath& rp) -> base::Error {
          if (k == "name") return d.String(rv, rp, r.Name);
          if (k == "image") return d.String(rv, rp, r.Image);
          return {};
        });
  }
  if (key == "rest") {
    return d.Record(v, p, s.REST,
                    [&](GenericRESTDiscovery& r, std::string_view k, const N& rv,
                        const KeyPath& rp) -> base::Error {
                      if (k == "name") return d.String(rv, rp, r.Name);
                      if (k == "endpoint") return d.String(rv, rp, r.Endpoint);
                      if (k == "basePath") return d.String(rv, rp, r.BasePath);
                      return {};
                    });
  }
  if (key == "k8s") {
    return d.Record(v, p, s.Kubernetes,
                    [&](KubernetesDiscovery& r, std::string_view k, const N& rv,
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
    return d.Record(
        v, p, s.Local,
        [&](LocalDiscovery& r, std::string_view k, const N& rv, const KeyPath& rp) -> base::Error {
          if (k == "name") return d.String(rv, rp, r.Name);
          if (k == "path") return d.String(rv, rp, r.Path);
          return {};
        });
  }
  return {};
}

template <typename N>
base::Error decodeCoreCli(Decoder<N>& d, CoreCliOptions& o, std::string_view key, const N& v,
                          const KeyPath& p) {
  if (key == "ceipOptIn") return d.String(v, p, o.CEIPOptIn);
  if (key == "cliId") return d.String(v, p, o.CliID);
  if (key == "telemetry") {
    return d.Record(v, p, o.TelemetryOptions,
                    [&](TelemetryOptions& t, std::string_view k, const N& tv,
                        const KeyPath& tp) -> base::Error {
                      if (k == "source") return d.String(tv, tp, t.Source);
                      return {};
                    });
  }
  if (key == "discoverySources") {
    return d.List(
        v, p,
        [&](const N& item, const KeyPath& ip) {
          std::optional<PluginDiscovery> source;
          auto err = d.Record(item, ip, source,
                              [&](PluginDiscovery& s, std::string_view k, const N& sv,
                                  const KeyPath& sp) { return decodeDiscovery(d, s, k, sv, sp); });
          o.DiscoverySources.push_back(source.value_or(PluginDiscovery{}));
          return err;
        },
        o.DiscoverySources);
  }
  return {};
}

template <typename N>
base::Error decodeCert(Decoder<N>& d, Cert& c, std::string_view key, const N& v, const KeyPath& p) {
  if (key == "host") return d.String(v, p, c.Host);
  if (key == "caCertData") return d.String(v, p, c.CACertData);
  if (key == "insecure") return d.String(v, p, c.Insecure);
  if (key == "skipCertVerify") return d.String(v, p, c.SkipCertVerify);
  return {};
}

template <typename N>
base::Error decodeRoot(Decoder<N>& d, ClientConfig& c, std::string_view key, const N& v,
                       const KeyPath& p) {
  if (key == "contexts") {
    return d.List(
        v, p,
        [&](const N& item, const KeyPath& ip) {
          return d.Record(item, ip, c.KnownContexts.emplace_back(),
                          [&](Context& ctx, std::string_view k, const N& cv, const KeyPath& cp) {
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
                    [&](ClientOptions& o, std::string_view k, const N& ov, const KeyPath& op) {
                      return decodeClientOptions(d, o, k, ov, op);
                    });
  }
  if (key == "cli") {
    return d.Record(v, p, c.CoreCliOptions,
                    [&](CoreCliOptions& o, std::string_view k, const N& ov, const KeyPath& op) {
                      return decodeCoreCli(d, o, k, ov, op);
                    });
  }
  if (key == "certs") {
    return d.List(
        v, p,
        [&](const N& item, const KeyPath& ip) {
          return d.Record(item, ip, c.Certs.emplace_back(),
                          [&](Cert& cert, std::string_view k, const N& cv, const KeyPath& cp) {
                            return decodeCert(d, cert, k, cv, cp);
                          });
        },
        c.Certs);
  }
  return {};
}

// The entries of the root mapping, in order, decoded into `config`.
template <typename N>
struct RootFields {
  Decoder<N>& d;
  ClientConfig& config;
  base::Error operator()(std::string_view key, const N& value, const KeyPath& path) const {
    return decodeRoot(d, config, key, value, path);
  }
};

}  // namespace

base::Result<ClientConfig> DecodeClientConfig(const YAML::Node& node) {
  Decoder<CppNode> decoder;
  ClientConfig config;
  try {
    if (auto err = decoder.Mapping(CppNode(node), KeyPath(), RootFields<CppNode>{decoder, config}))
      return base::Fail(err);
  } catch (const YAML::Exception& e) {
    return base::Fail(e.what());
  }
  return config;
}

base::Result<ClientConfig> DecodeClientConfig(const base::YamlDoc& doc, std::string_view source) {
  Decoder<FastNode> decoder;
  ClientConfig config;
  const base::YamlRef root = doc.Root();
  const FastNode rootNode(root, source);
  const KeyPath path;
  RootFields<FastNode> fields{decoder, config};
  // The root as prepareClientConfigNode arranges it: a mapping's entries, a sequence's items in
  // pairs (a last odd item as a key with a null value), nothing for anything else. It counts as
  // one visited mapping either way.
  if (auto err = decoder.Visit(rootNode, path, 0)) return base::Fail(err);
  if (root.IsMap()) {
    for (size_t i = 0; i < root.size(); ++i) {
      if (auto err = decoder.Entry(FastNode(root.Key(i), source), FastNode(root.Value(i), source),
                                   path, fields))
        return base::Fail(err);
    }
  } else if (root.IsSequence()) {
    for (size_t i = 0; i < root.size(); i += 2) {
      FastNode value = i + 1 < root.size() ? FastNode(root.Item(i + 1), source) : FastNode();
      if (auto err = decoder.Entry(FastNode(root.Item(i), source), value, path, fields))
        return base::Fail(err);
    }
  }
  return config;
}

}  // namespace runtime
