// Kubeconfigs crafted to trip a reader: each is read as kubectl reads it or refused with a
// message naming what and where, and every rewrite reads back the same and is stable.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "kube/kubeconfig/kubeconfig.hpp"
#include "kube/kubeconfig/yaml_emit.hpp"
#include "support/kubeconfig_contexts.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Serializes `text`'s model, loads that and serializes again: the two texts must match.
std::string stableRewrite(const std::string& text) {
  auto first = kube::LoadKubeconfig(text);
  // EXPECT with an early return is used because gtest's ASSERT macros return void and don't
  // compile in a function with a result. A text that fails to load is recorded as a failure and
  // gives back an empty string.
  EXPECT_TRUE(first) << first.error().Message();
  if (!first) return {};
  const std::string once = kube::SerializeKubeconfig(*first);
  auto second = kube::LoadKubeconfig(once);
  EXPECT_TRUE(second) << second.error().Message() << "\n" << once;
  if (!second) return {};
  // Equal texts show that writing has settled, not that the first read was right: a value dropped
  // by the first load is missing from both. Tests that care about a value check it on the model or
  // search the returned text.
  EXPECT_EQ(kube::SerializeKubeconfig(*second), once);
  return once;
}

TEST(KubeconfigHostile, ReadsWhatKubectlReads) {
  struct Case {
    std::string label, text;
    // The defaults let a row stop early. An empty token or cluster switches its check off, but
    // currentContext is compared in each row, so a row that leaves it out expects an empty one.
    std::string token = {}, currentContext = {}, cluster = {};
  };
  // Whether a line break survives depends on the block style: "|" with no break after its last
  // line yields none, while "|+" keeps both trailing breaks, giving "tok\n\n". In the last row \P
  // and \L are YAML escapes for U+2029 and U+2028, and the "41" after \P is ordinary text.
  const Case cases[] = {
      {"literal at the end without line break",
       "apiVersion: v1\nusers:\n- name: alice\n  user:\n    token: |\n      tok-alice-123",
       "tok-alice-123"},
      {"kept literal at the end", "users:\n- name: alice\n  user:\n    token: |+\n      tok\n\n",
       "tok\n\n"},
      {"repeated apiVersion, the last valid",
       "apiVersion: v2\napiVersion: v1\ncurrent-context: x\n", "", "x"},
      {"repeated current-context", "current-context: a\ncurrent-context: b\n", "", "b"},
      {"repeated contexts lists: the last is kept",
       "contexts:\n- name: a\n  context: {cluster: c1}\ncontexts:\n- name: a\n  context: {cluster: "
       "c2}\n",
       "", "", "c2"},
      {"repeated keys inside a stanza and an item",
       "contexts:\n- name: b\n  name: a\n  context:\n    cluster: c1\n    cluster: c3\n", "", "",
       "c3"},
      {"repeated stanza in an item",
       "contexts:\n- name: a\n  context: {cluster: c1, user: u}\n  context: {cluster: c4}\n", "",
       "", "c4"},
      // Breaks kubectl's reader knows and ours refuses raw: they stay escaped in the rewrite.
      {"escaped U+2028 and U+2029", "users:\n- name: alice\n  user:\n    token: \"t\\P41\\Lx\"\n",
       "t\u2029"
       "41\u2028x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto config = kube::LoadKubeconfig(c.text);
    ASSERT_TRUE(config) << config.error().Message();
    if (!c.token.empty()) {
      EXPECT_EQ(config->authInfos.at("alice").token, c.token);
    }
    EXPECT_EQ(config->currentContext, c.currentContext);
    // These rows must end with exactly one context, "a". The empty user matters in the repeated
    // stanza row: the first stanza has user u, the second only cluster c4, so a reader that merged
    // them would still show u.
    if (!c.cluster.empty()) {
      ASSERT_EQ(config->contexts.size(), 1u);
      EXPECT_EQ(support::ContextAt(*config, "a").cluster, c.cluster);
      EXPECT_EQ(support::ContextAt(*config, "a").authInfo, "");
    }
    // The returned text is not needed here; the expectations inside the helper do the checking.
    stableRewrite(c.text);
  }
}

TEST(KubeconfigHostile, RefusesWhatKubectlRefuses) {
  struct Case {
    std::string label, text, error;
  };
  // Columns count from 1: "current-context: " fills 17, so in a plain value the a is at 18 and the
  // bad character at 19, and an opening quote moves it to 20. Texts holding NUL need the s suffix,
  // as a plain literal converted to std::string would stop at the first NUL. The UTF-16 literal is
  // split after \xfe because the following a would be read as another hex digit.
  const Case cases[] = {
      {"repeated apiVersion, the last invalid", "apiVersion: v1\nkind: Config\napiVersion: v2\n",
       "no kind \"Config\" is registered for version \"v2\""},
      {"invalid UTF-8", "apiVersion: v1\ncurrent-context: \"a\xff\"\n",
       "line 2, column 20: invalid UTF-8 (byte 0xFF)"},
      {"truncated UTF-8", "current-context: a\xc3", "line 1, column 19: invalid UTF-8 (byte 0xC3)"},
      {"surrogate", "current-context: a\xed\xa0\x80\n",
       "line 1, column 19: invalid UTF-8 (byte 0xED)"},
      {"control character", "current-context: \"a\x01\"\n",
       "line 1, column 20: character U+0001 is not allowed"},
      {"NUL", "apiVersion: v1\ncurrent-context: a\0b\n"s,
       "line 2, column 19: character U+0000 is not allowed"},
      {"DEL", "current-context: a\x7f\n", "line 1, column 19: character U+007F is not allowed"},
      {"C1 control", "current-context: a\xc2\x80\n",
       "line 1, column 19: character U+0080 is not allowed"},
      {"next line", "current-context: \"a\xc2\x85\"\n",
       "line 1, column 20: character U+0085 is not allowed"},
      {"line separator", "current-context: a\xe2\x80\xa8\n",
       "line 1, column 19: character U+2028 is not allowed"},
      {"U+FFFE", "current-context: a\xef\xbf\xbe\n",
       "line 1, column 19: character U+FFFE is not allowed"},
      {"UTF-16",
       "\xff\xfe"
       "a\0:\0 \0b\0"s,
       "the file is not UTF-8 (UTF-16 or UTF-32 text is not supported)"},
      {"key past 1,000 bytes", "? " + std::string(1100, 'k') + "\n: v\n",
       "mapping key \"kkkkkkkkkkkkkkkkkkkk...\" is longer than 1000 bytes"},
      {"escape yaml-cpp decodes to a lone byte", "current-context: \"a\\N\"\n",
       "a double-quoted text decodes to invalid UTF-8 (the escapes \\N and \\_ are not supported)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto config = kube::LoadKubeconfig(c.text);
    // This has to stop the test on success, since error() is meaningful only for a failed load.
    ASSERT_FALSE(config);
    // The whole message is compared, so a change of wording, line or column in the reader must be
    // repeated in the table.
    EXPECT_EQ(config.error().Message(), c.error);
  }
}

// The file is left untouched when it cannot be read.
TEST(KubeconfigHostile, RefusedFileUntouched) {
  support::TempDir dir;
  const std::string text = "apiVersion: v1\ncurrent-context: \"a\xff\"\n";
  fs::path path = dir.Write("config", text);
  auto config = kube::LoadKubeconfigFile(path);
  ASSERT_FALSE(config);
  // The file loader puts the path in front of the message that the text loader gives, and line and
  // column still count from the start of the file.
  EXPECT_EQ(config.error().Message(), "error loading config file \"" + path.string() +
                                          "\": line 2, column 20: invalid UTF-8 (byte 0xFF)");
  EXPECT_EQ(support::ReadAll(path), text);
}

// Keys kubectl's natural order cannot sort consistently ("1" < "09" < "0x" < "1") get one
// order whatever order they come in, so rewrites are stable.
TEST(KubeconfigHostile, UnknownKeysSortTheSameWhateverTheirOrder) {
  // These are YAML spellings, not the key names themselves: the quotes are part of the source
  // text, so "\"09\"" is the string key 09 and "\"\"" the empty key.
  std::vector<std::string> keys = {"\"\"", "\"09\"", "\"1\"", "'-'", "0x", "a2",
                                   "a10",  "B",      "b",     "a-",  "~x", "_y"};
  // The fixed seed makes the shuffles repeat from run to run, so a failing round can be reproduced
  // with the same standard library.
  std::mt19937 rng(7);
  std::string first;
  for (int round = 0; round < 50; ++round) {
    std::shuffle(keys.begin(), keys.end(), rng);
    std::string body;
    // Eight spaces put the keys one level below "extension:", which is indented by six. Changing
    // one without the other would move the keys out of the extension or break the document.
    for (const auto& k : keys) body += "        " + k + ": v\n";
    std::string text =
        "clusters:\n- name: c\n  cluster:\n    ~z: top\n    server: s\n    0z: top\n"s +
        "    extensions:\n    - name: e\n      extension:\n" + body;
    std::string once = stableRewrite(text);
    // The first round sets the reference and later rounds must match it, so the order of the input
    // is the only thing that varies.
    if (first.empty()) first = once;
    ASSERT_EQ(once, first) << text;
  }
  // Bytewise, 0 (0x30) comes before e and ~ (0x7E) after s, so 0z leads and ~z trails. The natural
  // order used inside the extension puts ~x before 0x instead, so these two checks would notice if
  // the wrong order were applied to the cluster's own keys.
  EXPECT_NE(first.find("    0z: top\n    extensions:\n"), std::string::npos) << first;
  EXPECT_NE(first.find("    server: s\n    ~z: top\n"), std::string::npos) << first;
  // User-defined keys sort naturally; schema-level keys bytewise.
  EXPECT_NE(
      first.find("        \"\": v\n        '-': v\n        _y: v\n        ~x: v\n        0x: v\n"
                 "        \"1\": v\n        \"09\": v\n        B: v\n        a-: v\n        a2: v\n"
                 "        a10: v\n        b: v\n"),
      std::string::npos)
      << first;
}

TEST(KubeconfigHostile, NaturalOrderIsStrictAndTotal) {
  // Pairs that differ only in leading zeros, such as "0" and "00" or "a1" and "a01", have equal
  // numeric values and still need a fixed order. Add a key here when the comparison gains a new
  // branch.
  const std::string keys[] = {"",   "-", "0",  "00",       "0x", "09",  "1",   "01",
                              "1a", "a", "a0", "a00",      "a1", "a01", "a10", "a-",
                              "A",  "_", "~",  "\xc3\xa9", "k2", "k10", "x1y", "x01y"};
  for (const auto& a : keys) {
    // A key must not sort before itself; std::sort has undefined behaviour with a comparison that
    // breaks this.
    EXPECT_FALSE(kube::NaturalKeyLess(a, a)) << a;
    for (const auto& b : keys) {
      if (a == b) continue;
      // Two bools differ only when exactly one is true, so this rejects both a tie between
      // different keys and a pair that sorts both ways.
      EXPECT_NE(kube::NaturalKeyLess(a, b), kube::NaturalKeyLess(b, a)) << a << " vs " << b;
      for (const auto& c : keys) {
        // Transitivity is tried on each ordered triple, which is what rules out cycles like the
        // one described for the test above.
        if (kube::NaturalKeyLess(a, b) && kube::NaturalKeyLess(b, c)) {
          EXPECT_TRUE(kube::NaturalKeyLess(a, c)) << a << " < " << b << " < " << c;
        }
      }
    }
  }
}

// Keys past 128 bytes or over several lines are written as explicit "? key" entries, as
// kubectl writes them.
TEST(KubeconfigHostile, LongAndMultiLineKeysAsKubectlWritesThem) {
  const fs::path kubectl = "/usr/bin/kubectl";
  if (!fs::exists(kubectl)) GTEST_SKIP() << "kubectl is not installed";
  support::TempDir dir;
  using V = kube::YamlValue;
  V body = V::MakeUserMap(), nested = V::MakeUserMap(), list = V::MakeSeq();
  nested.Add("x", V::Str("y"));
  list.items.push_back(V::Str("z"));
  // 129 and 128 bytes sit on either side of the limit: the first key must become an explicit
  // entry, the second must stay a simple one. The key with a line break is short, so only its
  // break can make it explicit.
  body.Add(std::string(129, 'm'), nested);
  body.Add(std::string(128, 'n'), V::Str("simple"));
  body.Add("two\nlines", list);
  body.Add("short", V::Str("s"));
  kube::Kubeconfig config;
  config.clusters["c"].server = "https://h";
  config.contexts.Set("a", {.cluster = "c", .authInfo = "u", .extensions = {{"e", body}}});
  config.contexts.Set("b", {.cluster = "c", .authInfo = "u"});
  const std::string text = stableRewrite(kube::SerializeKubeconfig(config));
  // The nested mapping starts on the same line as the colon, and y is quoted because a YAML 1.1
  // reader would take it for a boolean.
  EXPECT_NE(text.find("        ? " + std::string(129, 'm') + "\n        : x: \"y\"\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("        " + std::string(128, 'n') + ": simple\n"), std::string::npos)
      << text;
  fs::path path = dir.Path() / "config";
  // WriteKubeconfigFile returns an error that tests true, so false means the file was written.
  ASSERT_FALSE(kube::WriteKubeconfigFile(config, path));
  support::ProcessOptions options;
  options.env = {{"HOME", dir.Path().string()}, {"KUBECONFIG", std::nullopt}};
  // No current context is set yet, so choosing b is a real change and makes kubectl write the file
  // anew. Context b exists only to be chosen.
  auto result = support::RunProcess(
      {kubectl.string(), "--kubeconfig", path.string(), "config", "use-context", "b"}, options);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // The same change is made to our model, leaving formatting as the only thing in which the two
  // files could differ.
  config.currentContext = "b";
  EXPECT_EQ(support::ReadAll(path), kube::SerializeKubeconfig(config));
}

// kubectl reads our rewrite of each readable case exactly as it reads the original.
TEST(KubeconfigHostile, KubectlReadsTheRewriteAsTheOriginal) {
  const fs::path kubectl = "/usr/bin/kubectl";
  if (!fs::exists(kubectl)) GTEST_SKIP() << "kubectl is not installed";
  support::TempDir dir;
  // HOME points at the temporary directory so that the user's own ~/.kube is not involved. Without
  // --raw kubectl replaces tokens with a placeholder, and two different tokens would compare
  // equal.
  auto view = [&](const fs::path& file) {
    support::ProcessOptions options;
    options.env = {{"HOME", dir.Path().string()}, {"KUBECONFIG", std::nullopt}};
    auto result = support::RunProcess(
        {kubectl.string(), "--kubeconfig", file.string(), "config", "view", "--raw"}, options);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.out;
  };
  const std::string cases[] = {
      "apiVersion: v1\nusers:\n- name: alice\n  user:\n    token: |\n      tok-alice-123",
      "apiVersion: v2\napiVersion: v1\ncurrent-context: x\n",
      "contexts:\n- name: a\n  context: {cluster: c1}\ncontexts:\n- name: b\n  context: {cluster: "
      "c2}\n",
      "contexts:\n- name: b\n  name: a\n  context:\n    cluster: c1\n    cluster: c3\n    "
      "namespace: \"\\x41\\u00e9\"\n",
      "users:\n- name: alice\n  user:\n    token: \"t\\P41\\Lx\"\n    username: \"a\\Lb\\nc\"\n",
  };
  int n = 0;
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    fs::path original = dir.Write("original" + std::to_string(n), text);
    // The counter is raised only here, after the original has been named, so both files of a case
    // carry the same number and no case reuses another's files.
    fs::path ours = dir.Path() / ("ours" + std::to_string(n++));
    auto config = kube::LoadKubeconfigFile(original);
    ASSERT_TRUE(config) << config.error().Message();
    ASSERT_FALSE(kube::WriteKubeconfigFile(*config, ours));
    // The views are compared rather than the files, since a rewrite may change layout and escapes
    // as long as kubectl sees the same values.
    EXPECT_EQ(view(ours), view(original));
  }
}

}  // namespace
