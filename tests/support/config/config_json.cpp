// The JSON form of the configuration records: the YAML keys, empty values left out, except the
// "type" of GlobalServerAuth.
#include <cmath>

#include "base/base64.hpp"
#include "config/config_json.hpp"

namespace runtime {
namespace {

using Json = nlohmann::ordered_json;

// Writes a text field unless it is empty. The JSON type keeps insertion order, so the order of
// these calls is the order of keys in the output.
void put(Json& j, const char* key, const std::string& value) {
  if (!value.empty()) j[key] = value;
}

// Unlike put, this keeps entries with empty values: {"a": ""} stays as it is. Keys come out sorted
// because the source is a std::map.
Json toJson(const std::map<std::string, std::string>& map) {
  Json j = Json::object();
  for (const auto& [k, v] : map) j[k] = v;
  return j;
}

Json toJson(const GlobalServerAuth& a) {
  Json j = Json::object();
  put(j, "issuer", a.Issuer);
  put(j, "userName", a.UserName);
  if (!a.Permissions.empty()) j["permissions"] = a.Permissions;
  put(j, "accessToken", a.AccessToken);
  put(j, "IDToken", a.IDToken);
  put(j, "refresh_token", a.RefreshToken);
  if (a.Expiration) j["expiration"] = FormatRfc3339(*a.Expiration);
  // Assigned directly, not through put, so an empty type still appears as "".
  j["type"] = a.Type;
  return j;
}

// A source that is set gives an object even when its fields are all empty, for example "rest": {}.
// The four checks are independent, so more than one can appear.
Json toJson(const PluginDiscovery& s) {
  Json j = Json::object();
  if (s.OCI) {
    // The ordered JSON object stores its members in a vector, so adding another key to `j` may
    // move them and leave `r` dangling. Each such reference therefore stays inside its own block
    // and is finished with before the next key is added.
    Json& r = j["oci"] = Json::object();
    put(r, "name", s.OCI->Name);
    put(r, "image", s.OCI->Image);
  }
  if (s.REST) {
    Json& r = j["rest"] = Json::object();
    put(r, "name", s.REST->Name);
    put(r, "endpoint", s.REST->Endpoint);
    put(r, "basePath", s.REST->BasePath);
  }
  if (s.Kubernetes) {
    Json& r = j["k8s"] = Json::object();
    put(r, "name", s.Kubernetes->Name);
    put(r, "path", s.Kubernetes->Path);
    put(r, "context", s.Kubernetes->Context);
    // Raw bytes travel as base64 text in JSON.
    put(r, "kubeConfigBytes", base::EncodeBase64(s.Kubernetes->KubeConfigBytes));
    put(r, "version", s.Kubernetes->Version);
  }
  if (s.Local) {
    Json& r = j["local"] = Json::object();
    put(r, "name", s.Local->Name);
    put(r, "path", s.Local->Path);
  }
  return j;
}

}  // namespace

// Converts a metadata value recursively. Matching the kind first is what makes each dereference of
// the As... results valid.
Json ToJson(const MetadataValue& value) {
  switch (value.GetKind()) {
    case MetadataValue::Kind::kNull: return nullptr;
    case MetadataValue::Kind::kBool: return *value.AsBool();
    case MetadataValue::Kind::kInt: return *value.AsInt();
    case MetadataValue::Kind::kFloat: {
      double v = *value.AsFloat();
      if (std::isfinite(v)) return v;
      return nullptr;  // JSON has no infinities or NaN
    }
    case MetadataValue::Kind::kString: return *value.AsString();
    case MetadataValue::Kind::kList: {
      Json j = Json::array();
      // Nulls inside a list are kept, so items hold their positions; in a map a null value
      // likewise keeps its key.
      for (const auto& item : *value.AsList()) j.push_back(ToJson(item));
      return j;
    }
    case MetadataValue::Kind::kMap: {
      Json j = Json::object();
      for (const auto& [k, v] : *value.AsMap()) j[k] = ToJson(v);
      return j;
    }
  }
  // The switch has no default, so this covers a kind that matches none of the cases.
  return nullptr;
}

Json ToJson(const Context& c) {
  Json j = Json::object();
  put(j, "name", c.Name);
  put(j, "contextType", c.ContextType);
  if (c.GlobalOpts) {
    Json& g = j["globalOpts"] = Json::object();
    put(g, "endpoint", c.GlobalOpts->Endpoint);
    // The auth record is left out only when all of it is empty; its "type" is then absent too.
    if (c.GlobalOpts->Auth != GlobalServerAuth{}) g["auth"] = toJson(c.GlobalOpts->Auth);
  }
  if (c.ClusterOpts) {
    Json& s = j["clusterOpts"] = Json::object();
    put(s, "endpoint", c.ClusterOpts->Endpoint);
    put(s, "path", c.ClusterOpts->Path);
    put(s, "context", c.ClusterOpts->Context);
  }
  if (!c.AdditionalMetadata.empty()) {
    Json& m = j["additionalMetadata"] = Json::object();
    // Metadata entries are copied even when null or empty; the leaving-out rule applies to the
    // whole map, not to its values.
    for (const auto& [k, v] : c.AdditionalMetadata) m[k] = ToJson(v);
  }
  return j;
}

Json ToJson(const ClientConfig& config) {
  Json j = Json::object();
  if (!config.KnownContexts.empty()) {
    Json& list = j["contexts"] = Json::array();
    // A null entry becomes a JSON null, so the contexts after it keep their index. The explicit
    // Json(nullptr) gives both arms of the conditional the same type.
    for (const auto& c : config.KnownContexts) list.push_back(c ? ToJson(*c) : Json(nullptr));
  }
  if (!config.CurrentContext.empty()) j["currentContext"] = toJson(config.CurrentContext);
  if (config.ClientOptions) {
    Json& o = j["clientOptions"] = Json::object();
    // An unset and an empty map are treated alike: no "features" key. "clientOptions" itself
    // stays, as {} if nothing else is set.
    if (config.ClientOptions->Features && !config.ClientOptions->Features->empty()) {
      Json& f = o["features"] = Json::object();
      // A plugin without flags is still listed, with an empty object.
      for (const auto& [plugin, flags] : *config.ClientOptions->Features) f[plugin] = toJson(flags);
    }
    if (config.ClientOptions->Env && !config.ClientOptions->Env->empty()) {
      o["env"] = toJson(*config.ClientOptions->Env);
    }
  }
  if (config.CoreCliOptions) {
    const auto& cli = *config.CoreCliOptions;
    // Like "clientOptions", this object exists whenever the options are set, even if no key ends
    // up in it.
    Json& o = j["cli"] = Json::object();
    put(o, "ceipOptIn", cli.CEIPOptIn);
    if (!cli.DiscoverySources.empty()) {
      Json& list = o["discoverySources"] = Json::array();
      for (const auto& s : cli.DiscoverySources) list.push_back(toJson(s));
    }
    put(o, "cliId", cli.CliID);
    if (cli.TelemetryOptions) {
      Json& t = o["telemetry"] = Json::object();
      put(t, "source", cli.TelemetryOptions->Source);
    }
  }
  if (!config.Certs.empty()) {
    Json& list = j["certs"] = Json::array();
    for (const auto& c : config.Certs) {
      if (!c) {
        // Null certificates also hold their place in the list, and the skip avoids dereferencing
        // them below.
        list.push_back(nullptr);
        continue;
      }
      Json r = Json::object();
      put(r, "host", c->Host);
      put(r, "caCertData", c->CACertData);
      // This and the next field go through put, so they are written as JSON strings, not booleans,
      // and an empty one is left out.
      put(r, "insecure", c->Insecure);
      put(r, "skipCertVerify", c->SkipCertVerify);
      list.push_back(std::move(r));
    }
  }
  return j;
}

}  // namespace runtime
