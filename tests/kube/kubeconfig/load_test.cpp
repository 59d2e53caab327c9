/*
 * Checks what model a kubeconfig text turns into and which message refuses a bad one, without
 * running kubectl. Input comes from a fixture file, literals or small generators, goes through
 * LoadKubeconfig or LoadKubeconfigFile, and the result is asserted before its model or error is
 * used. The last two tests deal with the contexts list, which the loader may read in pieces: one
 * compares a list at the start of the line with the same list indented, the other covers documents
 * that must be read whole. Serializing serves mainly to compare two models in one step.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "kube/kubeconfig/kubeconfig.hpp"
#include "support/kubeconfig_contexts.hpp"
#include "support/temp_dir.hpp"

namespace {

// The text of `key` in mapping `map`, "" when absent.
std::string field(const kube::YamlValue& map, std::string_view key) {
  // Entries are a sequence of pairs, so the lookup is a scan and the first match wins. An absent
  // key and an empty value both give "", so use this only where the expected text is not empty.
  for (const auto& [k, v] : map.entries) {
    if (k == key) return v.text;
  }
  return "";
}

namespace fs = std::filesystem;

std::string fixture() {
  return support::ReadAll(fs::path(TESTDATA_DIR) / "kubeconfig/realistic.yaml");
}

TEST(KubeconfigLoad, ReadsEveryField) {
  auto c = kube::LoadKubeconfig(fixture());
  ASSERT_TRUE(c) << c.error().Message();
  EXPECT_EQ(c->currentContext, "prod-admin");
  ASSERT_EQ(c->clusters.size(), 3u);
  const auto& prod = c->clusters.at("prod");
  EXPECT_EQ(prod.server, "https://prod.example.test:6443");
  // The path stays relative, exactly as written; loading does not resolve it against the file's
  // directory.
  EXPECT_EQ(prod.certificateAuthority, "pki/prod-ca.crt");
  EXPECT_EQ(prod.tlsServerName, "api.prod.example.test");
  EXPECT_EQ(field(prod.extensions.at("client.authentication.k8s.io/exec"), "region"), "eu-west");
  // Keys the model has no field for are kept in the unknown map of the level they stood at. The
  // same key at the top level is checked separately further down, so the two must not be mixed.
  EXPECT_EQ(prod.unknown.at("x-team").text, "payments");
  EXPECT_TRUE(c->clusters.at("dev").insecureSkipTlsVerify);
  EXPECT_EQ(c->clusters.at("dev").proxyUrl, "socks5://127.0.0.1:1080");
  // The *Data fields hold decoded bytes, not the base64 text of the file.
  EXPECT_EQ(c->clusters.at("staging").certificateAuthorityData, "CA PEM\n");
  EXPECT_TRUE(c->clusters.at("staging").disableCompression);

  const auto& token = c->authInfos.at("dev-token");
  EXPECT_EQ(token.tokenFile, "secrets/token");
  EXPECT_EQ(token.impersonate, "alice");
  // YAML 1.1 reads a plain on as a boolean, but in a list of strings it has to arrive as the text
  // "on". The "yes" among the exec arguments below follows the same rule.
  EXPECT_EQ(token.impersonateGroups, (std::vector<std::string>{"devs", "on"}));
  EXPECT_EQ(token.impersonateUserExtra.at("reason"), std::vector<std::string>{"debugging"});
  const auto& exec = c->authInfos.at("sso").exec;
  // exec is optional, so its presence is asserted before it is dereferenced; authProvider is
  // treated the same way below.
  ASSERT_TRUE(exec.has_value());
  EXPECT_EQ(exec->command, "./bin/get-token");
  EXPECT_EQ(exec->args, (std::vector<std::string>{"--audience", "yes"}));
  ASSERT_EQ(exec->env.size(), 1u);
  EXPECT_EQ(exec->env[0].name, "MODE");
  EXPECT_EQ(exec->apiVersion, "client.authentication.k8s.io/v1");
  EXPECT_EQ(exec->interactiveMode, "Never");
  EXPECT_EQ(exec->installHint, "Install get-token:\n  apt install get-token\n");
  const auto& legacy = c->authInfos.at("legacy");
  // In a plain YAML scalar ": " would start a mapping value and " #" a comment, so the password
  // comes through whole only if its spelling in the fixture is respected.
  EXPECT_EQ(legacy.password, "p@ss: word #1");
  ASSERT_TRUE(legacy.authProvider.has_value());
  EXPECT_EQ(legacy.authProvider->config.at("id-token"), "abc.def.ghi");
  EXPECT_EQ(c->authInfos.at("prod-admin").clientKey, "pki/admin.key");

  // A namespace is text: read as a number, 007 would lose its zeros and name another namespace.
  EXPECT_EQ(support::ContextAt(*c, "prod-admin").namespace_, "007");
  EXPECT_EQ(support::ContextAt(*c, "dev").authInfo, "dev-token");
  EXPECT_EQ(c->unknown.at("x-team").text, "payments");
  EXPECT_EQ(field(c->extensions.at("global"), "created"), "2024-01-01");
}

// Every entry of an exec environment is read, not only the first.
TEST(KubeconfigLoad, ReadsEveryExecEnvEntry) {
  auto c = kube::LoadKubeconfig(
      "users:\n- name: u\n  user:\n    exec:\n      command: p\n      env:\n"
      "      - name: A\n        value: a\n      - name: B\n        value: b\n");
  ASSERT_TRUE(c) << c.error().Message();
  const auto& env = c->authInfos.at("u").exec->env;
  // The size is asserted first because env[1] on a shorter list would be out of bounds.
  ASSERT_EQ(env.size(), 2u);
  EXPECT_EQ(env[1].name, "B");
  EXPECT_EQ(env[1].value, "b");
}

TEST(KubeconfigLoad, JsonAndInternalFormsReadLikeYaml) {
  // JSON goes through the same call as YAML, with no switch to set. The data "Q0EK" decodes to the
  // three bytes C, A and a line break.
  const char* json = R"({"apiVersion":"v1","kind":"Config","current-context":"a",
    "clusters":[{"name":"c","cluster":{"server":"https://h","certificate-authority-data":"Q0EK"}}],
    "users":[{"name":"u","user":{"token":"t"}}],
    "contexts":[{"name":"a","context":{"cluster":"c","user":"u","namespace":"n"}}]})";
  // Here clusters, users and contexts are mappings from name to stanza instead of lists of named
  // items. The content equals that of the JSON above, so one set of checks serves both.
  const char* internal = R"({"apiVersion":"__internal","current-context":"a",
    "clusters":{"c":{"server":"https://h","certificate-authority-data":"Q0EK"}},
    "users":{"u":{"token":"t"}},
    "contexts":{"a":{"cluster":"c","user":"u","namespace":"n"}}})";
  for (const char* text : {json, internal}) {
    SCOPED_TRACE(text);
    auto c = kube::LoadKubeconfig(text);
    ASSERT_TRUE(c) << c.error().Message();
    EXPECT_EQ(c->clusters.at("c").certificateAuthorityData, "CA\n");
    EXPECT_EQ(c->authInfos.at("u").token, "t");
    EXPECT_EQ(support::ContextAt(*c, "a").namespace_, "n");
    EXPECT_EQ(c->currentContext, "a");
    // Sixteen characters cover "apiVersion: v1", the line break and the first letter of the next
    // key. The internal form must therefore be written out as v1, not under the version it was
    // read with.
    EXPECT_EQ(kube::SerializeKubeconfig(*c).substr(0, 16), "apiVersion: v1\nc");
  }
}

TEST(KubeconfigLoad, EmptyFileIsEmptyConfigMissingFileNamesPath) {
  support::TempDir dir;
  // No bytes, a blank line and a comment alone are three ways for a document to have no content;
  // each loads as a config without entries, not as an error.
  for (const char* text : {"", "\n", "# nothing here\n"}) {
    auto c = kube::LoadKubeconfigFile(dir.Write("empty", text));
    ASSERT_TRUE(c) << c.error().Message();
    EXPECT_TRUE(c->clusters.empty() && c->contexts.empty() && c->authInfos.empty());
    // The file loader records the path it read from, even when the file held nothing.
    EXPECT_EQ(c->location, dir / "empty");
  }
  // A missing file is an error, unlike an empty one, and its message starts with "open" instead of
  // the "error loading config file" prefix used for bad content.
  auto missing = kube::LoadKubeconfigFile(dir / "nope");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(),
            "open " + (dir / "nope").string() + ": no such file or directory");
}

TEST(KubeconfigLoad, BadDocumentsFailWithTheFileAndTheKey) {
  struct Case {
    std::string text;
    std::string want;  // the message after the file prefix
  };
  // Eleven plain contexts named c00 to c10, then `last` (a list item).
  const auto contextsThen = [](int count, std::string last) {
    std::string text = "contexts:\n";
    // Adding 100 and dropping the first digit pads to two digits: 7 gives "107" and then "07".
    // This holds for counts up to 100; index 100 would give "200" and repeat the name c00. With
    // eleven items the bad one lands at index 11, so the message must show a two-digit index.
    for (int i = 0; i < count; ++i) text += "- name: c" + std::to_string(100 + i).substr(1) + "\n";
    return text + last;
  };
  // Messages give the path to the value, with list positions counted from 0. Base64 offsets count
  // from the start of the data: in "QUJD!" the first four characters decode to ABC and the fault
  // is at byte 4, while "Q0E" is an incomplete first group, reported at byte 0. An empty want
  // leaves the wording to yaml-cpp and checks only the prefix.
  const Case cases[] = {
      {"clusters: [", ""},  // yaml-cpp's own parse message
      {"- a\n- b\n", "expected a mapping at the top level, got a list"},
      {"apiVersion: v2\n", "no kind \"Config\" is registered for version \"v2\""},
      {"kind: Pod\n", "no kind \"Pod\" is registered for version \"v1\""},
      // The same with a contexts list, which is read apart from the rest.
      {"apiVersion: v2\ncontexts:\n- name: a\n",
       "no kind \"Config\" is registered for version \"v2\""},
      {"contexts:\n- name: a\nkind: Pod\n", "no kind \"Pod\" is registered for version \"v1\""},
      {"clusters: foo\n", "clusters: expected a list, got \"foo\""},
      {"clusters:\n- foo\n", "clusters[0]: expected a mapping, got \"foo\""},
      {"clusters:\n- name: a\n  cluster:\n    insecure-skip-tls-verify: maybe\n",
       "clusters[0].cluster.insecure-skip-tls-verify: expected a boolean, got \"maybe\""},
      {"clusters:\n- name: a\n  cluster:\n    certificate-authority-data: Q0E\n",
       "clusters[0].cluster.certificate-authority-data: illegal base64 data at input byte 0"},
      {"users:\n- name: u\n  user:\n    client-key-data: QUJD!\n",
       "users[0].user.client-key-data: illegal base64 data at input byte 4"},
      {"users:\n- name: u\n  user:\n    exec:\n      args: {a: b}\n",
       "users[0].user.exec.args: expected a list, got a mapping"},
      {"users:\n- name: u\n  user:\n    token: [a]\n",
       "users[0].user.token: expected a string, got a list"},
      {"contexts:\n- name: c\n- name: c\n", "contexts: duplicate name \"c\" in list"},
      {"clusters:\n- name: c\n- name: c\n", "clusters: duplicate name \"c\" in list"},
      {"users:\n- name: a\n- name: u\n- name: u\n", "users: duplicate name \"u\" in list"},
      // A name repeated after the names went out of order, or after other names.
      {"contexts:\n- name: b\n- name: a\n- name: b\n", "contexts: duplicate name \"b\" in list"},
      {"contexts:\n- name: a\n- name: b\n- name: a\n", "contexts: duplicate name \"a\" in list"},
      {"users:\n- name: u\n  user:\n    exec:\n      command: x\n      env:\n      - name: A\n"
       "      - name: [B]\n",
       "users[0].user.exec.env[1].name: expected a string, got a list"},
      {"users:\n- name: u\n  user:\n    auth-provider:\n      name: p\n      config:\n"
       "        k: {a: b}\n",
       "users[0].user.auth-provider.config.k: expected a string, got a mapping"},
      {"users:\n- name: u\n  user:\n    as-user-extra:\n      k: [a, [b]]\n",
       "users[0].user.as-user-extra.k[1]: expected a string, got a list"},
      {contextsThen(11, "- name: x\n  context:\n    namespace: [n]\n"),
       "contexts[11].context.namespace: expected a string, got a list"},
      {"preferences:\n  colors: maybe\n", "preferences.colors: expected a boolean, got \"maybe\""},
      // The internal form: named entries as a mapping from name to stanza.
      {"apiVersion: __internal\ncontexts:\n  a:\n    cluster: c\n  b:\n    namespace: [x]\n",
       "contexts.b.namespace: expected a string, got a list"},
      {std::string(300, '[') + std::string(300, ']'), "document nested deeper than 200 levels"},
  };
  support::TempDir dir;
  fs::path path = dir / "config";
  for (const auto& c : cases) {
    // The trace is cut to 80 characters because the nesting case alone is 600 brackets long.
    SCOPED_TRACE(c.text.substr(0, 80));
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is loaded. Opening it also discards the text of the case before.
    std::ofstream(path) << c.text;
    auto got = kube::LoadKubeconfigFile(path);
    ASSERT_FALSE(got);
    std::string prefix = "error loading config file \"" + path.string() + "\": ";
    // The prefix is compared in each case, so even a parse error from yaml-cpp must name the file.
    EXPECT_EQ(got.error().Message().substr(0, prefix.size()), prefix);
    if (!c.want.empty()) {
      EXPECT_EQ(got.error().Message().substr(prefix.size()), c.want);
    }
  }
}

// A block contexts list at the start of its lines is read a piece at a time, apart from the
// rest of the document. The same list indented (which is the same YAML) is read whole: both
// must give the same model and the same errors, across pieces too.
std::string indented(std::string_view block) {
  std::string out;
  for (size_t at = 0; at < block.size();) {
    // When the last line has no break, find returns npos and the minimum falls back to the end of
    // the text; substr then clamps the length and the loop ends.
    const size_t end = std::min(block.find('\n', at), block.size());
    // Blank lines get no spaces: "- a\n\n- b" becomes "  - a\n\n  - b". Other lines move by the
    // same two columns, so nesting and the text of block literals stay the same.
    if (end > at) out += "  ";
    out.append(block.substr(at, end + 1 - at));
    at = end + 1;
  }
  return out;
}

// `count` contexts of many forms: quoted and plain, block and flow, with comments, blank lines,
// literals, extensions and unknown keys, and `poison` (when not empty) as item `poisonAt`.
std::string contextsBlock(int count, int poisonAt = -1, const std::string& poison = "") {
  std::string out;
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    // The poison takes the place of an item instead of being added, so it has index poisonAt in
    // the list and error messages can be predicted. The default of -1 matches no index.
    if (i == poisonAt) {
      out += poison;
    } else if (i % 5 == 0) {
      out += "- context:\n    cluster: c\n    namespace: ns-" + n + "\n    user: u\n";
      out += "  name: lab-" + n + "\n";
    } else if (i % 5 == 1) {
      out += "- name: \"lab-" + n + "\"\n  context: {cluster: 'c', user: u} # note\n\n";
    } else if (i % 5 == 2) {
      // The comment stands at the start of a line between two items, where it must neither end the
      // list nor shift the numbering.
      out += "# a comment\n- context:\n    cluster: c\n    user: u\n    x-unknown: 1\n";
      out += "  name: lab-" + n + "\n";
    } else if (i % 5 == 3) {
      out +=
          "- context:\n    cluster: c\n    extensions:\n    - name: e\n      extension: {a: b}\n";
      // The unknown key sits beside name and context in the item itself, not inside the stanza as
      // x-unknown does above.
      out += "    user: u\n  name: lab-" + n + "\n  beside: x\n";
    } else {
      // The dash has a line of its own, and the namespace is a literal of two lines, so an item
      // cannot be delimited by assuming that its first key follows the dash.
      out += "-\n  name: lab-" + n + "\n  context:\n    cluster: c\n";
      out += "    namespace: |\n      two\n      lines\n    user: u\n";
    }
  }
  return out;
}

TEST(KubeconfigLoad, ContextsReadInPiecesAsWhole) {
  // An empty version and kind read as the defaults.
  const std::string head =
      "apiVersion:\nkind:\nclusters:\n- name: c\n  cluster:\n    server: https://x\n";
  // These keys come after the list and must still be read once its last piece is done. The current
  // context is plain text that need not exist: the CRLF case has no lab-3 and loads all the same.
  const std::string tail = "current-context: lab-3\nusers:\n- name: u\n  user:\n    token: t\n";
  struct Case {
    std::string name, block, want;  // want: the error, "" for none
  };
  // Indexes in the wanted errors count from the start of the whole list, not of a piece, so the
  // bad item put at 8193 is reported as contexts[8193]. The repeated lab-10 clashes with item 10,
  // far earlier, so names must be remembered from one piece to the next.
  const std::vector<Case> cases = {
      {"one piece", contextsBlock(7), ""},
      {"several pieces", contextsBlock(8300), ""},
      // Line ends the fast reader leaves to yaml-cpp: the whole document goes there.
      {"CRLF line ends", "- name: a\r\n  context:\r\n    cluster: c\r\n", ""},
      {"error in a later piece",
       contextsBlock(8300, 8193, "- name: bad\n  context:\n    namespace: [x]\n"),
       "contexts[8193].context.namespace: expected a string, got a list"},
      {"a name repeated in a later piece",
       contextsBlock(5000, 4500, "- name: lab-10\n  context: {cluster: c}\n"),
       "contexts: duplicate name \"lab-10\" in list"},
      {"an item that is no mapping", contextsBlock(5000, 4097, "- just text\n"),
       "contexts[4097]: expected a mapping, got \"just text\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto pieces = kube::LoadKubeconfig(head + "contexts:\n" + c.block + tail);
    // Only the indentation of the list differs between the two inputs; head and tail are the same,
    // so a difference in the results comes from how the list was read.
    auto whole = kube::LoadKubeconfig(head + "contexts:\n" + indented(c.block) + tail);
    if (!c.want.empty()) {
      ASSERT_FALSE(pieces);
      ASSERT_FALSE(whole);
      EXPECT_EQ(pieces.error().Message(), c.want);
      EXPECT_EQ(whole.error().Message(), c.want);
      // A refused document has no model, so the checks below apply only to cases that load.
      continue;
    }
    ASSERT_TRUE(pieces) << pieces.error().Message();
    ASSERT_TRUE(whole) << whole.error().Message();
    EXPECT_EQ(pieces->contexts.size(), whole->contexts.size());
    // Comparing the serialized texts covers the contexts in full, with their extensions and
    // unknown keys, and also what was read from around the list.
    EXPECT_EQ(kube::SerializeKubeconfig(*pieces), kube::SerializeKubeconfig(*whole));
    EXPECT_EQ(pieces->currentContext, "lab-3");
    // The head gives apiVersion and kind without values, so these defaults were filled in by the
    // loader.
    EXPECT_EQ(pieces->apiVersion, "v1");
    EXPECT_EQ(pieces->kind, "Config");
    EXPECT_EQ(pieces->authInfos.at("u").token, "t");
  }
}

// Where reading the list apart could differ from reading the document whole, the whole
// document is read: keys given on both sides of the list, the list given twice, an alias to an
// anchor in the list, the internal form.
TEST(KubeconfigLoad, DocumentsThatCannotBeReadInPiecesAreReadWhole) {
  const std::string item = "- name: a\n  context:\n    cluster: c\n    user: u\n";
  struct Case {
    std::string text, currentContext, cluster;
  };
  // A repeated key takes its last value: current-context x before the list gives way to y after
  // it, and of two contexts lists the later one counts. The alias *k stands outside the list but
  // its anchor is inside, so the rest read on its own could not resolve it. The final row shows
  // that the internal version also accepts a list of named items.
  const std::vector<Case> cases = {
      {"current-context: x\ncontexts:\n" + item + "current-context: y\n", "y", "c"},
      {"contexts:\n- name: a\n  context: {cluster: old}\ncontexts:\n" + item, "", "c"},
      {"contexts:\n" + item + "contexts:\n- name: a\n  context: {cluster: new}\n", "", "new"},
      {"contexts:\n- name: a\n  context:\n    cluster: &k c2\ncurrent-context: *k\n", "c2", "c2"},
      {"apiVersion: __internal\ncontexts:\n" + item, "", "c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = kube::LoadKubeconfig(c.text);
    ASSERT_TRUE(got) << got.error().Message();
    EXPECT_EQ(got->currentContext, c.currentContext);
    // One context must remain: a repeated list replaces the earlier one, and the two are neither
    // joined nor refused as a duplicate name.
    ASSERT_EQ(got->contexts.size(), 1u);
    EXPECT_EQ(support::ContextAt(*got, "a").cluster, c.cluster);
  }
}

}  // namespace
