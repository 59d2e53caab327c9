// Encoding ClientConfig records as YAML, every empty value left out.
#include <algorithm>
#include <charconv>
#include <cmath>

#include <yaml-cpp/yaml.h>

#include "base/utf8.hpp"
#include "base/yaml_plain_scalar.hpp"
#include "config/config_yaml.hpp"
#include "runtime/config/store_internal.hpp"

namespace runtime {
namespace {

// Plain when the text reads back as the same string, double-quoted otherwise ("true", "12",
// "" and the like would change kind if written plain; control characters such as a "\r", which
// a reader takes for a line end, or a trailing tab, which it trims, would be lost).
void emitString(YAML::Emitter& out, const std::string& text) {
  // The cast keeps bytes of multi-byte UTF-8 characters out of the control range: where char is
  // signed, 0xC3 would compare as a negative number and count as below 0x20.
  const bool control = std::any_of(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
  // Asks how a YAML 1.2 core-schema reader would resolve the bare text, so "12" gets quotes and
  // "abc" does not. Control characters rule plain style out before the question is asked.
  bool plainIsString = !control && base::PlainScalarIsString(text, base::YamlSchema::Core12);
  // The manipulator applies to the next value alone, so it has to come right before the text and
  // does not leak into later scalars.
  if (!plainIsString) out << YAML::DoubleQuoted;
  out << text;
}

// For fixed key names from this code, which need neither quoting nor the long-key form. Callers
// must write exactly one value next, or the emitter's map gets out of step.
void key(YAML::Emitter& out, const char* name) { out << YAML::Key << name << YAML::Value; }

// A map key from the data. A reader may refuse an implicit key longer than 1024 characters, and
// escaping can make a key's text four times its length: long keys are written as explicit
// ("? key") entries.
void dataKey(YAML::Emitter& out, const std::string& text) {
  // With the fourfold growth named above, a key of 128 bytes becomes at most 512 characters plus
  // its quotes, well below the reader's 1024.
  constexpr std::size_t kMaxImplicitKeyBytes = 128;
  // LongKey has to be set before Key, because the emitter picks the entry's form when the key
  // begins.
  if (text.size() > kMaxImplicitKeyBytes) out << YAML::LongKey;
  out << YAML::Key;
  emitString(out, text);
  out << YAML::Value;
}

// Writes nothing at all for an empty value, so absent and empty look alike in the output. The
// check comes before the key, since a key once written must get a value.
void stringField(YAML::Emitter& out, const char* name, const std::string& value) {
  if (value.empty()) return;
  key(out, name);
  emitString(out, value);
}

// NaN and the infinities are handled first because to_chars would spell them "nan" and "inf",
// which YAML reads as strings.
void emitFloat(YAML::Emitter& out, double v) {
  if (std::isnan(v)) {
    out << ".nan";
  } else if (std::isinf(v)) {
    out << (v < 0 ? "-.inf" : ".inf");
  } else {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    // For example 3.0 comes out of to_chars as "3" and leaves as "3.0", while 0.5 and 1e+20
    // already hold a point or an exponent and stay unchanged.
    std::string text(buf, res.ptr);
    // Shortest round-trip text; a float that looks like an integer needs a point to stay one.
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    out << text;
  }
}

// Recurses through lists and maps, one call per nesting level. The kind picks the accessor, so
// each dereference reads the alternative that is set. There is no default case: a new kind needs
// its own branch here, or its map key would be left without a value.
void emitMetadata(YAML::Emitter& out, const MetadataValue& value) {
  switch (value.GetKind()) {
    case MetadataValue::Kind::kNull: out << YAML::Null; break;
    case MetadataValue::Kind::kBool: out << (*value.AsBool() ? "true" : "false"); break;
    // Bools and integers go out unquoted, so the reader resolves them to their kinds again; the
    // string "12" takes the kString branch and gets quotes.
    case MetadataValue::Kind::kInt: out << std::to_string(*value.AsInt()); break;
    case MetadataValue::Kind::kFloat: emitFloat(out, *value.AsFloat()); break;
    case MetadataValue::Kind::kString: emitString(out, *value.AsString()); break;
    case MetadataValue::Kind::kList:
      out << YAML::BeginSeq;
      for (const auto& item : *value.AsList()) emitMetadata(out, item);
      out << YAML::EndSeq;
      break;
    case MetadataValue::Kind::kMap:
      out << YAML::BeginMap;
      for (const auto& [k, v] : *value.AsMap()) {
        // Map keys come from the configuration, so they need the same quoting decision as strings:
        // a key "true" written plain would change kind.
        dataKey(out, k);
        emitMetadata(out, v);
      }
      out << YAML::EndMap;
      break;
  }
}

// Unlike stringField, keeps entries whose value is empty, writing them as "": here the presence of
// a key is data. Entries follow the std::map's sorted key order, which makes the output
// deterministic.
void emitStringMap(YAML::Emitter& out, const std::map<std::string, std::string>& map) {
  out << YAML::BeginMap;
  for (const auto& [k, v] : map) {
    dataKey(out, k);
    emitString(out, v);
  }
  out << YAML::EndMap;
}

// The key spellings follow no single casing ("userName", "IDToken", "refresh_token"); they are
// part of the format, so do not bring them into line with each other.
void emitAuth(YAML::Emitter& out, const GlobalServerAuth& a) {
  out << YAML::BeginMap;
  stringField(out, "issuer", a.Issuer);
  stringField(out, "userName", a.UserName);
  if (!a.Permissions.empty()) {
    key(out, "permissions");
    out << YAML::BeginSeq;
    for (const auto& p : a.Permissions) emitString(out, p);
    out << YAML::EndSeq;
  }
  stringField(out, "accessToken", a.AccessToken);
  stringField(out, "IDToken", a.IDToken);
  stringField(out, "refresh_token", a.RefreshToken);
  if (a.Expiration) stringField(out, "expiration", FormatRfc3339(*a.Expiration));
  stringField(out, "type", a.Type);
  out << YAML::EndMap;
}

void emitContext(YAML::Emitter& out, const Context& c) {
  out << YAML::BeginMap;
  stringField(out, "name", c.Name);
  stringField(out, "contextType", c.ContextType);
  // Tests presence, not content: options that are set but empty are still written as an empty map,
  // so they do not turn into absent ones.
  if (c.GlobalOpts) {
    key(out, "globalOpts");
    out << YAML::BeginMap;
    stringField(out, "endpoint", c.GlobalOpts->Endpoint);
    // An Auth equal to a default-constructed one counts as empty and gets no key. The comparison
    // covers the whole record, so one differing field is enough to write it.
    if (c.GlobalOpts->Auth != GlobalServerAuth{}) {
      key(out, "auth");
      emitAuth(out, c.GlobalOpts->Auth);
    }
    out << YAML::EndMap;
  }
  if (c.ClusterOpts) {
    key(out, "clusterOpts");
    out << YAML::BeginMap;
    stringField(out, "endpoint", c.ClusterOpts->Endpoint);
    stringField(out, "path", c.ClusterOpts->Path);
    stringField(out, "context", c.ClusterOpts->Context);
    out << YAML::EndMap;
  }
  if (!c.AdditionalMetadata.empty()) {
    key(out, "additionalMetadata");
    // Wraps a copy of the map in a MetadataValue so that the top level goes through the same
    // recursive writer as nested maps.
    emitMetadata(out, MetadataValue(MetadataValue::Map(c.AdditionalMetadata)));
  }
  out << YAML::EndMap;
}

// Tests each source kind on its own: a record with several of them set gets one key for each, and
// one with none becomes an empty map, which keeps its place in the list.
void emitDiscovery(YAML::Emitter& out, const PluginDiscovery& s) {
  out << YAML::BeginMap;
  if (s.OCI) {
    key(out, "oci");
    out << YAML::BeginMap;
    stringField(out, "name", s.OCI->Name);
    stringField(out, "image", s.OCI->Image);
    out << YAML::EndMap;
  }
  if (s.REST) {
    key(out, "rest");
    out << YAML::BeginMap;
    stringField(out, "name", s.REST->Name);
    stringField(out, "endpoint", s.REST->Endpoint);
    stringField(out, "basePath", s.REST->BasePath);
    out << YAML::EndMap;
  }
  if (s.Kubernetes) {
    key(out, "k8s");
    out << YAML::BeginMap;
    stringField(out, "name", s.Kubernetes->Name);
    stringField(out, "path", s.Kubernetes->Path);
    stringField(out, "context", s.Kubernetes->Context);
    if (!s.Kubernetes->KubeConfigBytes.empty()) {
      key(out, "kubeConfigBytes");
      // Text that is not UTF-8 cannot be a YAML string; it goes as !!binary (base64).
      if (base::FirstInvalidUtf8(s.Kubernetes->KubeConfigBytes)) {
        // Binary refers to the string's bytes without copying them; the record outlives this
        // statement, so the pointer stays valid while the emitter encodes it.
        out << YAML::Binary(
            reinterpret_cast<const unsigned char*>(s.Kubernetes->KubeConfigBytes.data()),
            s.Kubernetes->KubeConfigBytes.size());
      } else {
        emitString(out, s.Kubernetes->KubeConfigBytes);
      }
    }
    stringField(out, "version", s.Kubernetes->Version);
    out << YAML::EndMap;
  }
  if (s.Local) {
    key(out, "local");
    out << YAML::BeginMap;
    stringField(out, "name", s.Local->Name);
    stringField(out, "path", s.Local->Path);
    out << YAML::EndMap;
  }
  out << YAML::EndMap;
}

void emitCoreCli(YAML::Emitter& out, const CoreCliOptions& o) {
  out << YAML::BeginMap;
  stringField(out, "ceipOptIn", o.CEIPOptIn);
  if (!o.DiscoverySources.empty()) {
    key(out, "discoverySources");
    out << YAML::BeginSeq;
    for (const auto& s : o.DiscoverySources) emitDiscovery(out, s);
    out << YAML::EndSeq;
  }
  stringField(out, "cliId", o.CliID);
  if (o.TelemetryOptions) {
    key(out, "telemetry");
    out << YAML::BeginMap;
    stringField(out, "source", o.TelemetryOptions->Source);
    out << YAML::EndMap;
  }
  out << YAML::EndMap;
}

void emitClientOptions(YAML::Emitter& out, const ClientOptions& o) {
  out << YAML::BeginMap;
  if (o.Features && !o.Features->empty()) {
    key(out, "features");
    out << YAML::BeginMap;
    // A plugin without flags still gets its key, with an empty map as value; only a wholly empty
    // Features map is left out above.
    for (const auto& [plugin, flags] : *o.Features) {
      dataKey(out, plugin);
      emitStringMap(out, flags);
    }
    out << YAML::EndMap;
  }
  if (o.Env && !o.Env->empty()) {
    key(out, "env");
    emitStringMap(out, *o.Env);
  }
  out << YAML::EndMap;
}

void emitCert(YAML::Emitter& out, const Cert& c) {
  out << YAML::BeginMap;
  stringField(out, "host", c.Host);
  stringField(out, "caCertData", c.CACertData);
  // Both switches are strings in the record, so "true" is written in double quotes and reads back
  // as text, not as a bool.
  stringField(out, "insecure", c.Insecure);
  stringField(out, "skipCertVerify", c.SkipCertVerify);
  out << YAML::EndMap;
}

}  // namespace

base::Result<std::string> EncodeClientConfigYaml(const ClientConfig& config) {
  YAML::Emitter out;
  out << YAML::BeginMap;
  if (!config.KnownContexts.empty()) {
    key(out, "contexts");
    out << YAML::BeginSeq;
    for (const auto& c : config.KnownContexts) {
      if (c) {
        emitContext(out, *c);
      } else {
        // A null entry is written as a YAML null, not skipped, so the entries after it keep their
        // positions in the list.
        out << YAML::Null;
      }
    }
    out << YAML::EndSeq;
  }
  if (!config.CurrentContext.empty()) {
    key(out, "currentContext");
    emitStringMap(out, config.CurrentContext);
  }
  if (config.ClientOptions) {
    key(out, "clientOptions");
    emitClientOptions(out, *config.ClientOptions);
  }
  if (config.CoreCliOptions) {
    key(out, "cli");
    emitCoreCli(out, *config.CoreCliOptions);
  }
  if (!config.Certs.empty()) {
    key(out, "certs");
    out << YAML::BeginSeq;
    for (const auto& c : config.Certs) {
      if (c) {
        emitCert(out, *c);
      } else {
        out << YAML::Null;
      }
    }
    out << YAML::EndSeq;
  }
  out << YAML::EndMap;
  // The emitter remembers its first error and ignores later output, so one check at the end covers
  // all the helpers above.
  if (!out.good()) return base::Fail(out.GetLastError());
  // Copies the text, since the buffer behind c_str() belongs to the local emitter. An empty
  // configuration gives an empty map, not an empty text.
  return std::string(out.c_str());
}

base::Result<ClientConfig> DecodeClientConfigText(std::string text, bool fullReaderOnly) {
  // The stages run in a fixed order, each working on the node the one before produced, and the
  // first failure ends the call with its own error.
  auto node = internal::parseConfigText(std::move(text), fullReaderOnly);
  if (!node) return base::Fail(node.error());
  auto prepared = internal::prepareClientConfigNode(std::move(*node));
  if (!prepared) return base::Fail(prepared.error());
  return internal::convertNodeToClientConfig(*prepared);
}

}  // namespace runtime
