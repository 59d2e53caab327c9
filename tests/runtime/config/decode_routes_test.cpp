// The configuration read takes the fast tree for plain block YAML and yaml-cpp's parser for
// everything else; both routes must give the same ClientConfig and the same messages.
#include <gtest/gtest.h>

#include "config/config_yaml.hpp"
#include "runtime/config/store_internal.hpp"

namespace runtime {
namespace {

// One document to run through both routes. The flag says which route parses the text and is
// separate from whether decoding succeeds, so a rejected document can still be marked as fast.
struct Case {
  std::string name;
  std::string text;
  bool fast;  // the fast tree takes the document
};

// Each text here must at least parse; only decoding may fail. Several rows come in pairs that mark
// the border of the fast route: a leading "---" is accepted but a closing "..." is not, and a flow
// collection is accepted on one line but not across two. For odd inputs such as duplicate keys or
// a sequence at the root, the table does not say what the result should be, only that both routes
// agree on it.
const Case kCases[] = {
    {"plain and quoted scalars",
     "contexts:\n- name: lab\n  contextType: 'kubernetes'\n  additionalMetadata:\n"
     "    b1: true\n    b2: \"true\"\n    b3: 'False'\n    b4: TRUE\n    b5: yes\n    s: plain "
     "text\n",
     true},
    {"nulls and empty values",
     "contexts:\n- name:\n  contextType: ~\n  clusterOpts:\n  globalOpts: null\n"
     "  additionalMetadata:\n    n1: ~\n    n2:\n    n3: Null\n    n4: ''\n    n5: \"\"\n- ~\n-\n"
     "currentContext:\n  kubernetes:\ncerts:\n- null\n- host: ~\n",
     true},
    {"numbers",
     "contexts:\n- additionalMetadata:\n    hex: 0x10\n    oct: 0o17\n    exp: 1e3\n    inf: .inf\n"
     "    ninf: -.Inf\n    neg: -7\n    plus: +3\n    float: 4.50\n    big: 99999999999999999999\n"
     "    lead: 007\n    ver: 1.2.3\n    qnum: '12'\n",
     true},
    {"multi-line strings",
     "contexts:\n- name: first part\n    second part\n  contextType: |-\n    one\n\n    two\n"
     "  additionalMetadata:\n    lit: |\n      keep\n    keep: |+\n      x\n\n    fold: >\n      "
     "a\n      b\n",
     false},
    {"multi-line plain only",
     "contexts:\n- name: first part\n    second part\n  additionalMetadata:\n    lit: |\n      x\n"
     "    lit2: |-\n      a\n      b\n",
     true},
    {"flow collections",
     "contexts:\n- name: lab\n  clusterOpts: {endpoint: https://h:6443, path: /k, context: c}\n"
     "  globalOpts: {auth: {permissions: [read, 'write', \"x y\"], expiration: "
     "2030-01-02T03:04:05Z}}\n  additionalMetadata: {l: [1, true, ~, 'a'], m: {k: [x]}, e: [], "
     "f: {}}\ncurrentContext: {kubernetes: lab}\n",
     true},
    {"multi-line flow", "contexts: [{name: a,\n  contextType: b}]\n", false},
    {"anchors and aliases",
     "base: &b {path: /k}\ncontexts:\n- name: a\n  clusterOpts: *b\n- name: b\n  clusterOpts: *b\n",
     false},
    {"tags",
     "contexts:\n- name: !!str 123\n  additionalMetadata:\n    s: !!str true\n    i: !!int 5\n"
     "    c: !custom 7\n    bin: !!binary aGk=\ncli: {discoverySources: [{k8s: {kubeConfigBytes: "
     "!!binary YXBp}}]}\n",
     false},
    {"comments",
     "# head\ncontexts: # trailing\n# between\n- name: a # after\n  # inside\n  contextType: b#c\n"
     "\n# tail\n",
     true},
    {"CRLF", "contexts:\r\n- name: a\r\n  contextType: b\r\n", false},
    {"BOM",
     "\xEF\xBB\xBF"
     "contexts:\n- name: a\n",
     false},
    {"tabs", "contexts:\n- name:\ta\n", false},
    {"unicode escapes",
     "contexts:\n- name: \"caf\\u00e9 \\U0001F600 \\x41\\t\\\"q\\\"\"\n  contextType: 'it''s'\n"
     "  additionalMetadata:\n    k: \"\\L\\P\\e\\0\"\n",
     true},
    {"escapes yaml-cpp writes as bare bytes", "contexts:\n- name: \"\\N\\_\"\n", false},
    {"document markers", "---\ncontexts:\n- name: a\n...\n", false},
    {"leading marker only", "---\ncontexts:\n- name: a\n", true},
    {"duplicate keys",
     "currentContext: {kubernetes: a}\ncurrentContext: {orbal: b}\n"
     "contexts:\n- name: a\n  name: b\n",
     true},
    {"unknown keys kept out", "future: {x: [1, 2]}\ncontexts:\n- name: a\n  extra: [z]\n", true},
    {"quoted keys", "\"contexts\":\n- 'name': a\n  \"contextType\": b\n", true},
    {"even root sequence", "- currentContext\n- {kubernetes: lab}\n- contexts\n- [{name: lab}]\n",
     true},
    {"odd root sequence", "- currentContext\n- {kubernetes: lab}\n- contexts\n", true},
    {"scalar root", "just some text\n", true},
    {"flow root", "[a, b, c]", true},
    {"comments only", "# nothing\n\n# here\n", true},
    {"everything",
     "contexts:\n- name: lab\n  contextType: kubernetes\n  globalOpts:\n    endpoint: https://e\n"
     "    auth:\n      issuer: i\n      userName: u\n      permissions:\n      - r\n"
     "      accessToken: a\n      IDToken: d\n      refresh_token: r\n"
     "      expiration: 2025-03-07T14:05:09.5+01:00\n      type: id-token\n"
     "clientOptions:\n  features:\n    cluster:\n      fast: 'false'\n    none:\n  env:\n    A: 1\n"
     "cli:\n  ceipOptIn: true\n  cliId: id\n  telemetry:\n    source: s\n  discoverySources:\n"
     "  - oci: {name: o, image: i}\n    local: {name: l, path: /p}\n  - rest: {name: r}\n"
     "  - ~\ncerts:\n- host: h\n  insecure: false\n  skipCertVerify: 'true'\n  caCertData: x\n",
     true},
    // Documents the decoder rejects: the fast route must give yaml-cpp's message, position too.
    {"contexts as a string", "contexts: dev\ncurrentContext: {kubernetes: dev}\n", true},
    {"name as a list", "contexts:\n- name: [a]\n", true},
    {"bad expiration", "contexts:\n- globalOpts: {auth: {expiration: yesterday}}\n", true},
    {"null key", "contexts:\n- additionalMetadata:\n    ~: x\n", false},
    {"sequence as key", "- [a]\n- b\n", true},
    {"metadata list as map", "contexts:\n- additionalMetadata: [x]\n", true},
    {"feature map as list", "clientOptions: {features: {p: [x]}}\n", true},
    {"name as a block list", "contexts:\n- name: ok\n- name:\n    - a\n", true},
    {"indented list as type", "contexts:\n  - name: a\n    contextType: [x]\n", true},
    {"flow map for a list", "cli:\n  discoverySources: {a: b}\n", true},
    {"quoted scalar for a map", "contexts:\n- name: \"q\"\n  globalOpts: 'x'\n", true},
    {"list as a context", "contexts:\n- - a\n", true},
    {"map as a context list", "contexts:\n  name: a\n", true},
    {"deeply nested metadata",
     "contexts:\n- additionalMetadata:\n    m: " + std::string(150, '[') + "x" +
         std::string(150, ']') + "\n",
     true},
};

TEST(ConfigDocument, FastRouteDecodesLikeTheFullReader) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Used only to learn which route was taken. The two decode calls below start again from the
    // text.
    auto document = internal::parseConfigText(c.text);
    ASSERT_TRUE(document) << document.error().Message();
    // Without this check, a fast route that quietly handed its work to the full reader would pass
    // every comparison below, since both sides would then come from the same parser.
    EXPECT_EQ(document->Fast(), c.fast);
    auto fast = DecodeClientConfigText(c.text);
    // Forces yaml-cpp's parser even for text the fast tree could take, which gives the reference
    // result.
    auto slow = DecodeClientConfigText(c.text, /*fullReaderOnly=*/true);
    // When the outcomes differ, the message printed is that of the side that failed.
    ASSERT_EQ(fast.has_value(), slow.has_value())
        << (fast ? slow.error().Message() : fast.error().Message());
    // Both routes failed at this point. The messages are compared in full, so a wrong line or
    // column on the fast route is caught too.
    if (!slow) {
      EXPECT_EQ(fast.error().Message(), slow.error().Message());
      continue;
    }
    // Both decodes succeeded, so the models can be compared as a whole; no expected values are
    // listed per row.
    EXPECT_EQ(*fast, *slow);
    // The written form is compared as well, which catches a difference that shows only once the
    // models are encoded again.
    auto fastYaml = EncodeClientConfigYaml(*fast);
    auto slowYaml = EncodeClientConfigYaml(*slow);
    // Both encodings must have succeeded before either is dereferenced.
    ASSERT_TRUE(fastYaml && slowYaml);
    EXPECT_EQ(*fastYaml, *slowYaml);
  }
}

// Errors of parsing (not decoding) are the full reader's too.
TEST(ConfigDocument, ParseErrorsAreTheFullReadersErrors) {
  // Covers an unclosed flow sequence, a mapping nested under a plain value, and two inputs that
  // nest too deeply. The table above holds a document with 150 nested brackets that still parses
  // on the fast route, whereas 250 are refused here, so the depth limit lies between the two.
  const std::string cases[] = {
      "contexts: [a, b\n",
      "a: b\n  c: d\n",
      "a: " + std::string(600, '[') + std::string(600, ']') + "\n",
      // Past the fast reader's depth but within the parser's: refused at the tree's own depth.
      "a: " + std::string(250, '[') + std::string(250, ']') + "\n",
  };
  for (const auto& text : cases) {
    // Only the first 40 characters go into the trace, since two of the inputs are hundreds of
    // brackets long.
    SCOPED_TRACE(text.substr(0, 40));
    auto document = internal::parseConfigText(text);
    auto slow = internal::parseConfigText(text, /*fullReaderOnly=*/true);
    ASSERT_FALSE(document);
    ASSERT_FALSE(slow);
    // Equal text means a caller cannot tell from the message which route met the bad input.
    EXPECT_EQ(document.error().Message(), slow.error().Message());
    // Checking the prefix on one side is enough, because the two messages were just compared.
    EXPECT_NE(slow.error().Message().find("failed to construct struct from config data: "),
              std::string::npos);
  }
  // Folded plain lines indented ever deeper are text, not nesting: both routes read them.
  std::string folded = "a: b\n";
  // Line i is indented by i spaces, so the last one starts after 210 spaces. All of them continue
  // the plain value that begins with "b", so the document is one key with one long string. A
  // reader that took deeper indentation for deeper nesting would see some 210 levels and refuse
  // it.
  for (int i = 1; i <= 210; ++i) folded += std::string(static_cast<size_t>(i), ' ') + "x\n";
  // Only success is checked here, on each route in turn; the folded text itself is not compared.
  EXPECT_TRUE(internal::parseConfigText(folded));
  EXPECT_TRUE(internal::parseConfigText(folded, /*fullReaderOnly=*/true));
}

}  // namespace
}  // namespace runtime
