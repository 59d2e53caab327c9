/*
 * Checks the translation between configuration text and the ClientConfig model in both directions,
 * plus the JSON output. Decoding tests feed YAML through DecodeClientConfigText and look at
 * fields, value kinds or the error message with its key path. Encoding tests write a model with
 * EncodeClientConfigYaml and either decode it again and compare whole models, or compare the exact
 * text. The large sample document serves both the field-by-field decoding test and the round trip,
 * so a change to it affects both.
 */
#include "config/config_yaml.hpp"

#include "config/config_json.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace runtime {
namespace {

// A decoding error is recorded as a test failure, but the caller still gets an empty ClientConfig,
// so the error result is never dereferenced.
ClientConfig decode(const std::string& text) {
  auto config = DecodeClientConfigText(text);
  EXPECT_TRUE(config) << config.error().Message();
  return config ? *config : ClientConfig{};
}

// Besides the known keys it holds two unknown ones, unknownKey and futureKey, which must be
// ignored, and null entries in both contexts and certs. The metadata pairs a plain true with a
// quoted "true" to show that quoting decides the kind.
constexpr const char* kFullDocument = R"(contexts:
  - name: lab
    contextType: kubernetes
    unknownKey: ignored
    clusterOpts:
      endpoint: https://10.0.0.1
      path: /home/u/.kube/config
      context: lab-admin
    globalOpts:
      endpoint: https://api.example
      auth:
        issuer: https://issuer.example
        userName: ann
        permissions: [read, write]
        accessToken: at
        IDToken: it
        refresh_token: rt
        expiration: 2025-03-07T14:05:09.5+01:00
        type: id-token
    additionalMetadata:
      isFerrowEndpoint: true
      parentContextName: "true"
  - ~
  - name: proj
    contextType: orbal
currentContext:
  kubernetes: lab
  orbal: proj
clientOptions:
  features:
    cluster:
      fast: "false"
    empty: ~
  env:
    A: "1"
cli:
  ceipOptIn: "true"
  discoverySources:
    - oci: {name: default, image: reg/plugins:v1}
    - rest: {name: r, endpoint: https://r, basePath: /p}
      k8s: {name: k, path: /kc, context: c, kubeConfigBytes: "apiVersion: v1", version: v1}
    - local: {name: l, path: /plugins}
  cliId: id-1
  telemetry:
    source: src
certs:
  - host: h1
    caCertData: ZGF0YQ==
    insecure: "false"
    skipCertVerify: "true"
  - null
futureKey: {anything: [1, 2]}
)";

TEST(DecodeClientConfig, ReadsEveryKeyAndKeepsNullEntries) {
  ClientConfig c = decode(kFullDocument);
  ASSERT_EQ(c.KnownContexts.size(), 3u);
  // A null list entry keeps its place instead of being dropped, so "proj" stays at index 2.
  EXPECT_FALSE(c.KnownContexts[1].has_value());
  const Context& lab = *c.KnownContexts[0];
  EXPECT_EQ(lab.Name, "lab");
  EXPECT_EQ(lab.ContextType, "kubernetes");
  EXPECT_EQ(lab.ClusterOpts,
            (ClusterServer{"https://10.0.0.1", "/home/u/.kube/config", "lab-admin"}));
  ASSERT_TRUE(lab.GlobalOpts);
  const GlobalServerAuth& auth = lab.GlobalOpts->Auth;
  EXPECT_EQ(lab.GlobalOpts->Endpoint, "https://api.example");
  EXPECT_EQ(auth.Issuer, "https://issuer.example");
  EXPECT_EQ(auth.UserName, "ann");
  EXPECT_EQ(auth.Permissions, (std::vector<std::string>{"read", "write"}));
  EXPECT_EQ(auth.AccessToken, "at");
  EXPECT_EQ(auth.IDToken, "it");
  EXPECT_EQ(auth.RefreshToken, "rt");
  EXPECT_EQ(auth.Type, "id-token");
  ASSERT_TRUE(auth.Expiration);
  // The offset is applied on output: 14:05:09.5+01:00 is 13:05:09.5 in UTC, and the half second is
  // kept.
  EXPECT_EQ(FormatRfc3339(*auth.Expiration), "2025-03-07T13:05:09.5Z");
  EXPECT_EQ(lab.AdditionalMetadata.at("isFerrowEndpoint").AsBool(), true);
  ASSERT_NE(lab.AdditionalMetadata.at("parentContextName").AsString(), nullptr);
  EXPECT_EQ(*lab.AdditionalMetadata.at("parentContextName").AsString(), "true");
  // Keys missing from the text leave the optionals empty rather than holding default values. The
  // encoder relies on that difference to decide whether to write the key.
  EXPECT_FALSE(c.KnownContexts[2]->ClusterOpts.has_value());
  EXPECT_FALSE(c.KnownContexts[2]->GlobalOpts.has_value());

  EXPECT_EQ(c.CurrentContext,
            (std::map<ContextType, std::string>{{"kubernetes", "lab"}, {"orbal", "proj"}}));
  ASSERT_TRUE(c.ClientOptions && c.ClientOptions->Features);
  EXPECT_EQ(c.ClientOptions->Features->at("cluster").at("fast"), "false");
  // A plugin whose value is null keeps its key and gets an empty map.
  EXPECT_TRUE(c.ClientOptions->Features->at("empty").empty());
  EXPECT_EQ(c.ClientOptions->Env, (std::map<std::string, std::string>{{"A", "1"}}));

  ASSERT_TRUE(c.CoreCliOptions);
  const CoreCliOptions& cli = *c.CoreCliOptions;
  EXPECT_EQ(cli.CEIPOptIn, "true");
  EXPECT_EQ(cli.CliID, "id-1");
  EXPECT_EQ(cli.TelemetryOptions, TelemetryOptions{"src"});
  ASSERT_EQ(cli.DiscoverySources.size(), 3u);
  EXPECT_EQ(cli.DiscoverySources[0].OCI, (OCIDiscovery{"default", "reg/plugins:v1"}));
  // The second source carries both rest and k8s in one list item, and neither displaces the other.
  EXPECT_EQ(cli.DiscoverySources[1].REST, (GenericRESTDiscovery{"r", "https://r", "/p"}));
  EXPECT_EQ(cli.DiscoverySources[1].Kubernetes,
            (KubernetesDiscovery{"k", "/kc", "c", "apiVersion: v1", "v1"}));
  EXPECT_EQ(cli.DiscoverySources[2].Local, (LocalDiscovery{"l", "/plugins"}));

  ASSERT_EQ(c.Certs.size(), 2u);
  // Certificate fields stay as text: caCertData is not base64-decoded, and "false" and "true" are
  // not turned into booleans.
  EXPECT_EQ(c.Certs[0], (Cert{"h1", "ZGF0YQ==", "false", "true"}));
  EXPECT_FALSE(c.Certs[1].has_value());
}

TEST(DecodeClientConfig, MetadataKeepsYamlKind) {
  using K = MetadataValue::Kind;
  struct Case {
    std::string yaml;
    K kind;
  };
  // Plain text is typed by its form, while quotes or a string tag force a string. "yes" is not a
  // boolean here. 99999999999999999999 is above the largest 64-bit integer, 9223372036854775807,
  // so it becomes a float instead of failing.
  const Case cases[] = {
      {"true", K::kBool},
      {"False", K::kBool},
      {"\"true\"", K::kString},
      {"'true'", K::kString},
      {"!!str true", K::kString},
      {"! 42", K::kString},     // the non-specific tag: a string
      {"!custom 42", K::kInt},  // a tag the reader does not know: typed by its text
      {"!custom true", K::kBool},
      {"yes", K::kString},
      {"42", K::kInt},
      {"-7", K::kInt},
      {"0x1F", K::kInt},
      {"0o17", K::kInt},
      {"4.5", K::kFloat},
      {"1e3", K::kFloat},
      {".inf", K::kFloat},
      {"99999999999999999999", K::kFloat},
      {"~", K::kNull},
      {"", K::kNull},
      {"null", K::kNull},
      {"[a, 1]", K::kList},
      {"{a: 1}", K::kMap},
      {"|\n    12", K::kString},
      {"\"\"", K::kString},
      {"1.2.3", K::kString},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    ClientConfig config = decode("contexts:\n- additionalMetadata:\n    v: " + c.yaml + "\n");
    ASSERT_EQ(config.KnownContexts.size(), 1u);
    EXPECT_EQ(config.KnownContexts[0]->AdditionalMetadata.at("v").GetKind(), c.kind);
  }
  // The pointers taken below point into this object, so it has to stay alive in a named variable
  // until the last check.
  ClientConfig nested = decode("contexts:\n- additionalMetadata:\n    m: {n: [1, {b: false}]}\n");
  const auto* map = nested.KnownContexts[0]->AdditionalMetadata.at("m").AsMap();
  ASSERT_NE(map, nullptr);
  const auto* list = map->at("n").AsList();
  ASSERT_TRUE(list && list->size() == 2);
  EXPECT_EQ((*list)[0].AsInt(), 1);
  EXPECT_EQ(list->at(1).AsMap()->at("b").AsBool(), false);
}

// String fields take the scalar as written, without the typing that metadata gets: 123 stays
// "123", and a key with no value gives an empty string.
TEST(DecodeClientConfig, ScalarsIntoStringFieldsKeepTheirText) {
  ClientConfig c = decode("contexts:\n- name: 123\n  contextType: true\n- name:\n");
  EXPECT_EQ(c.KnownContexts[0]->Name, "123");
  EXPECT_EQ(c.KnownContexts[0]->ContextType, "true");
  EXPECT_EQ(c.KnownContexts[1]->Name, "");
}

TEST(DecodeClientConfig, RejectsShapesOutsideTheModel) {
  struct Case {
    std::string yaml;
    std::string want;
  };
  // Positions count from one and point at the offending value: in "contexts: dev" the value starts
  // at column 11. The two date rows fail differently, because 2025-03-07 has no time part while
  // 2025-02-30T00:00:00Z has the right shape but names a day that does not exist.
  const Case cases[] = {
      {"contexts: dev", "line 1, column 11: contexts: expected a sequence, found a scalar"},
      {"contexts:\n- name: [a]",
       "line 2, column 9: contexts[0].name: expected a string, found a sequence"},
      {"contexts:\n- plain", "line 2, column 3: contexts[0]: expected a mapping, found a scalar"},
      {"currentContext: [a]", "currentContext: expected a mapping, found a sequence"},
      {"contexts:\n- additionalMetadata: [x]",
       "contexts[0].additionalMetadata: expected a mapping"},
      {"contexts:\n- additionalMetadata: {[k]: v}",
       "contexts[0].additionalMetadata: mapping key must be a scalar"},
      {"clientOptions: {features: {p: [x]}}", "clientOptions.features.p: expected a mapping"},
      {"contexts:\n- globalOpts: {auth: {expiration: 2025-03-07}}",
       "contexts[0].globalOpts.auth.expiration: parsing time \"2025-03-07\": not an RFC 3339 "
       "date-time"},
      {"contexts:\n- globalOpts: {auth: {expiration: 2025-02-30T00:00:00Z}}",
       "parsing time \"2025-02-30T00:00:00Z\": date or time out of range"},
      {"cli: {discoverySources: [{k8s: {kubeConfigBytes: !!binary \"@@\"}}]}", "malformed base64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    auto got = DecodeClientConfigText(c.yaml);
    ASSERT_FALSE(got);
    // Looks for the expected text anywhere in the message, so rows may leave out the position or
    // the key path.
    EXPECT_NE(got.error().Message().find(c.want), std::string::npos) << got.error().Message();
  }
}

TEST(DecodeClientConfig, StopsOnAliasExpansion) {
  // Nine levels of ten aliases each stand for 10^9 leaves while the text stays tiny.
  std::string text = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  for (int i = 1; i <= 9; ++i) {
    std::string prev = "*a" + std::to_string(i - 1);
    text += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [";
    // Each level refers to the previous one ten times: a1 reaches a0 ten times, a2 a hundred
    // times, and so on. The text grows by one short line per level.
    for (int k = 0; k < 10; ++k) text += (k ? ", " : "") + prev;
    text += "]\n";
  }
  // Metadata accepts arbitrary nesting, so the alias sits where the decoder would have to build
  // the whole expansion. The top-level a0 to a9 are unknown keys.
  text += "contexts:\n- additionalMetadata: {bomb: *a9}\n";
  auto got = DecodeClientConfigText(text);
  ASSERT_FALSE(got);
  EXPECT_NE(got.error().Message().find("document expands to too many nodes"), std::string::npos)
      << got.error().Message();
}

TEST(EncodeClientConfigYaml, ReadsBackToTheSameModel) {
  ClientConfig config = decode(kFullDocument);
  Context& lab = *config.KnownContexts[0];
  // Strings that would change kind, or break a line, if written plainly.
  lab.AdditionalMetadata["s1"] = MetadataValue("123");
  lab.AdditionalMetadata["s2"] = MetadataValue("");
  lab.AdditionalMetadata["s3"] = MetadataValue("two\nlines: x");
  lab.AdditionalMetadata["s4"] = MetadataValue("~");
  lab.AdditionalMetadata["s5"] = MetadataValue("u\r");
  lab.AdditionalMetadata["s6"] = MetadataValue("tab\t");
  lab.AdditionalMetadata["s7"] = MetadataValue("bell\x07 and del\x7F");
  // Must be written so that it still looks like a float, because a plain 2 would read back as an
  // integer.
  lab.AdditionalMetadata["f"] = MetadataValue(2.0);
  lab.AdditionalMetadata["g"] = MetadataValue(0.1);
  // This is -(2^53 + 1), which a double cannot hold. Passing it through floating point would
  // change the last digit from 3 to 2.
  lab.AdditionalMetadata["i"] = MetadataValue(std::int64_t{-9007199254740993});
  lab.AdditionalMetadata["n"] = MetadataValue();
  lab.AdditionalMetadata["e"] = MetadataValue(MetadataValue::List{});
  // Keys a reader refuses as implicit keys: over 1024 characters, as written or once escaped.
  lab.AdditionalMetadata[std::string(1100, 'k')] = MetadataValue("long");
  // The key has only 300 characters, but at four per escape, as in \x00, it takes 1200 in the text
  // and passes the limit.
  lab.AdditionalMetadata[std::string(300, '\0')] = MetadataValue("escaped");
  lab.Name = "true";
  // The explicit length of 3 keeps the zero byte, which would otherwise end the string. The byte
  // 0xFF is not valid UTF-8, so the value cannot be written as ordinary text.
  config.CoreCliOptions->DiscoverySources[1].Kubernetes->KubeConfigBytes =
      std::string("\xff\x00\x01", 3);
  // Written without quotes, this host would be read as a null and come back empty.
  config.Certs.push_back(Cert{.Host = "null"});

  auto text = EncodeClientConfigYaml(config);
  ASSERT_TRUE(text) << text.error().Message();
  ClientConfig back = decode(*text);
  // Compares the models and not the text, so the encoder may choose any quoting that reads back
  // the same. The YAML is printed on failure.
  EXPECT_EQ(back, config) << *text;
}

TEST(EncodeClientConfigYaml, LeavesEmptyKeysOut) {
  EXPECT_EQ(EncodeClientConfigYaml(ClientConfig{}).value(), "{}");
  ClientConfig config;
  config.KnownContexts = {Context{.Name = "a", .GlobalOpts = GlobalServer{}}};
  // GlobalOpts is present but has nothing to write. The key is kept with an empty mapping, because
  // dropping it would read back as a context without GlobalOpts.
  EXPECT_EQ(EncodeClientConfigYaml(config).value(),
            "contexts:\n  - name: a\n    globalOpts:\n      {}");
}

TEST(ToJson, OmitsEmptyKeysButAlwaysWritesAuthType) {
  ClientConfig config;
  Context ctx{.Name = "a"};
  ctx.GlobalOpts = GlobalServer{.Endpoint = "https://e", .Auth = {.UserName = "ann"}};
  ctx.AdditionalMetadata["isFerrowEndpoint"] = MetadataValue(true);
  ctx.AdditionalMetadata["parentContextName"] = MetadataValue("p");
  // The null context is written as a JSON null, so the positions in the list are preserved.
  config.KnownContexts = {ctx, std::nullopt};
  config.Certs = {Cert{.Host = "h"}};
  // Comparing the dumped string fixes the key order as well as the content: contexts comes before
  // certs, which alphabetical order would reverse. The auth object shows "type" with an empty
  // value, while its other empty fields are left out.
  EXPECT_EQ(
      ToJson(config).dump(),
      R"({"contexts":[{"name":"a","globalOpts":{"endpoint":"https://e","auth":{"userName":"ann","type":""}},)"
      R"("additionalMetadata":{"isFerrowEndpoint":true,"parentContextName":"p"}},null],)"
      R"("certs":[{"host":"h"}]})");
  EXPECT_EQ(ToJson(ClientConfig{}).dump(), "{}");
}

}  // namespace
}  // namespace runtime
