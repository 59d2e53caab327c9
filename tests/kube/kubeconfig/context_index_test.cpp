#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "kube/kubeconfig/context_lines.hpp"
#include "kube/kubeconfig/kubeconfig.hpp"

namespace {

// A contexts list as kubectl writes it, with `names` in the order given.
std::string document(const std::vector<std::string>& names) {
  std::string text = "apiVersion: v1\ncontexts:\n";
  for (const std::string& name : names) {
    text += "- context:\n    cluster: c\n    namespace: ns-" + name + "\n    user: u\n";
    text += "  name: " + name + "\n";
  }
  return text + "current-context: b\nkind: Config\n";
}

std::vector<std::string> names(const kube::ContextIndex& contexts, std::string_view from = "") {
  std::vector<std::string> out;
  for (auto entry = contexts.From(from); entry != contexts.end(); ++entry) {
    out.emplace_back(entry->name);
  }
  return out;
}

std::string entryText(const kube::ContextIndex& contexts, std::string_view name) {
  const auto entry = contexts.Find(name);
  if (!entry) return "none";
  return std::string(entry->cluster) + "/" + std::string(entry->authInfo) + "/" +
         std::string(entry->namespace_) + (entry->HasExtras() ? "+" : "");
}

// Contexts read from a file and contexts set by the program are one sorted index: every
// operation sees both, and a context read from the file can be replaced like any other.
TEST(ContextIndex, ReadAndSetContextsAreOneIndex) {
  auto loaded = kube::LoadKubeconfig(document({"b", "d", "f"}));
  ASSERT_TRUE(loaded) << loaded.error().Message();
  kube::ContextIndex& contexts = loaded->contexts;
  contexts.Set("c", {.cluster = "set"});
  contexts.Set("e", {.cluster = "x", .extensions = {{"k", kube::YamlValue::Str("v")}}});
  EXPECT_TRUE(contexts.AnyExtras());
  EXPECT_EQ(contexts.size(), 5u);
  EXPECT_EQ(names(contexts), (std::vector<std::string>{"b", "c", "d", "e", "f"}));
  EXPECT_EQ(names(contexts, "cc"), (std::vector<std::string>{"d", "e", "f"}));
  EXPECT_EQ(names(contexts, "e"), (std::vector<std::string>{"e", "f"}));
  EXPECT_EQ(names(contexts, "g"), (std::vector<std::string>{}));
  EXPECT_EQ(entryText(contexts, "d"), "c/u/ns-d");
  EXPECT_EQ(entryText(contexts, "e"), "x//+");
  EXPECT_EQ(contexts.Extras(*contexts.Find("e")).extensions.size(), 1u);
  EXPECT_TRUE(contexts.Extras(*contexts.Find("d")).extensions.empty());
  EXPECT_EQ(entryText(contexts, "a"), "none");

  contexts.Set("d", {.cluster = "c", .authInfo = "u", .namespace_ = "changed"});
  EXPECT_EQ(entryText(contexts, "d"), "c/u/changed");
  contexts.Add({.removed = {"b"}});
  contexts.Set("e", {.cluster = "replaced"});
  EXPECT_FALSE(contexts.AnyExtras());
  EXPECT_EQ(contexts.size(), 4u);
  EXPECT_EQ(entryText(contexts, "e"), "replaced//");
  const std::string text = kube::SerializeKubeconfig(*loaded);
  EXPECT_NE(text.find("    namespace: changed\n    user: u\n  name: d\n"), std::string::npos);
  EXPECT_EQ(text.find("name: b\n"), std::string::npos);
}

// A batch merges in: its contexts replace those of their names, its removed names go, and the
// rest stays in order.
TEST(ContextIndex, BatchesMergeInOnePass) {
  kube::ContextIndex contexts;
  for (const char* name : {"a", "lab-b", "lab-c", "lab-d", "z"}) {
    contexts.Set(name, {.cluster = "old", .authInfo = "old", .namespace_ = name});
  }
  contexts.Set("lab-e", {.cluster = "old", .unknown = {{"k", kube::YamlValue::Str("v")}}});
  const std::vector<std::string> removed = {"a", "lab-c", "nothing"};
  kube::ContextBatch batch{.prefix = "lab-", .cluster = "c", .authInfo = "u"};
  batch.namespaces = {"e", "b", "0", "b", "zz"};
  batch.removed = {removed.begin(), removed.end()};
  contexts.Add(batch);
  EXPECT_EQ(names(contexts),
            (std::vector<std::string>{"lab-0", "lab-b", "lab-d", "lab-e", "lab-zz", "z"}));
  EXPECT_EQ(entryText(contexts, "lab-b"), "c/u/b");
  EXPECT_EQ(entryText(contexts, "lab-d"), "old/old/lab-d");
  EXPECT_EQ(entryText(contexts, "lab-e"), "c/u/e");
  EXPECT_FALSE(contexts.AnyExtras());
}

// A copy reads the same bytes as the document it was copied from, after that is gone, and
// changes to either leave the other as it was.
TEST(ContextIndex, CopiesOutliveTheDocumentTheyCameFrom) {
  auto loaded = std::make_unique<kube::Kubeconfig>(*kube::LoadKubeconfig(document({"a", "b"})));
  loaded->contexts.Set("c", {.cluster = "made"});
  kube::Kubeconfig copy = *loaded;
  const std::string want = kube::SerializeKubeconfig(*loaded);
  loaded.reset();
  EXPECT_EQ(kube::SerializeKubeconfig(copy), want);
  EXPECT_EQ(entryText(copy.contexts, "b"), "c/u/ns-b");
  EXPECT_EQ(entryText(copy.contexts, "c"), "made//");
  kube::Kubeconfig changed = copy;
  changed.contexts.clear();
  changed.contexts.Set("d", {});
  EXPECT_EQ(changed.contexts.size(), 1u);
  EXPECT_EQ(copy.contexts.size(), 3u);
  EXPECT_EQ(kube::SerializeKubeconfig(copy), want);
}

// Long texts, many clusters and texts the program makes all read and write the same.
TEST(ContextIndex, LongTextsAndManyClusters) {
  const std::string longName(70000, 'n');
  std::string text = "contexts:\n";
  for (int i = 0; i < 40; ++i) {
    const std::string n = std::to_string(100 + i);
    text += "- context:\n    cluster: c" + std::to_string(i % 13) + "\n    user: u\n  name: a" + n +
            "\n";
  }
  text += "- context:\n    cluster: c\n    namespace: " + longName + "\n    user: u\n  name: b\n";
  text += "- context:\n    cluster: c\n    user: u\n  name: " + longName + "\n";
  auto loaded = kube::LoadKubeconfig(text);
  ASSERT_TRUE(loaded) << loaded.error().Message();
  EXPECT_EQ(loaded->contexts.size(), 42u);
  EXPECT_EQ(entryText(loaded->contexts, "b"), "c/u/" + longName);
  EXPECT_EQ(entryText(loaded->contexts, longName), "c/u/");
  EXPECT_EQ(entryText(loaded->contexts, "a139"), "c0/u/");
  EXPECT_EQ(entryText(loaded->contexts, "a125"), "c12/u/");
  const std::string written = kube::SerializeKubeconfig(*loaded);
  kube::Kubeconfig entries;  // the same contexts set one by one, last first
  for (auto entry = loaded->contexts.end(); entry != loaded->contexts.begin();) {
    --entry;
    entries.contexts.Set(entry->name, loaded->contexts.ToContext(*entry));
  }
  EXPECT_EQ(kube::SerializeKubeconfig(entries), written);
  auto again = kube::LoadKubeconfig(written);
  ASSERT_TRUE(again) << again.error().Message();
  EXPECT_EQ(kube::SerializeKubeconfig(*again), written);
}

// Names out of order, and names repeated, read as they do through the general reader, also
// when the list is read in pieces.
TEST(ContextIndex, NamesOutOfOrderAndRepeatedNames) {
  auto unordered = kube::LoadKubeconfig(document({"m", "z", "a", "n"}));
  ASSERT_TRUE(unordered) << unordered.error().Message();
  EXPECT_EQ(names(unordered->contexts), (std::vector<std::string>{"a", "m", "n", "z"}));
  EXPECT_EQ(entryText(unordered->contexts, "a"), "c/u/ns-a");
  std::vector<std::string> many;
  for (int i = 0; i < 5000; ++i) many.push_back("n" + std::to_string(10000 + i));
  // The lists, and the name each repeats.
  std::vector<std::pair<std::vector<std::string>, std::string>> repeats = {
      {{"a", "b", "a"}, "a"}, {{"b", "a", "b"}, "b"}, {{"a", "a"}, "a"}, {{"b", "a", "a"}, "a"}};
  // Pieces of 4096 items: out of order in the first and repeated in the second.
  std::vector<std::string> acrossPieces = many;
  acrossPieces[10] = "a";
  acrossPieces[4500] = "a";
  repeats.emplace_back(acrossPieces, "a");
  for (const auto& [repeated, name] : repeats) {
    auto got = kube::LoadKubeconfig(document(repeated));
    ASSERT_FALSE(got);
    EXPECT_NE(got.error().Message().find("duplicate name \"" + name + "\""), std::string::npos)
        << got.error().Message();
  }
  std::reverse(many.begin(), many.end());
  auto reversed = kube::LoadKubeconfig(document(many));
  ASSERT_TRUE(reversed) << reversed.error().Message();
  std::sort(many.begin(), many.end());
  EXPECT_EQ(names(reversed->contexts), many);
}

// Set as a whole, of two contexts with one name the later is kept, once.
TEST(ContextIndex, SetAllKeepsTheLaterOfARepeatedName) {
  kube::ContextIndex contexts;
  contexts.SetAll({{"b", {.cluster = "first"}},
                   {"c", {.cluster = "c"}},
                   {"a", {.cluster = "a"}},
                   {"b", {.cluster = "later"}}});
  EXPECT_EQ(names(contexts), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(entryText(contexts, "b"), "later//");
  EXPECT_EQ(entryText(contexts, "c"), "c//");
}

// The quick reader of the list's usual form takes a value only where the YAML reader reads
// the same: each value below, in every field, reads the same through both (the indented list
// is read whole by the YAML reader).
TEST(ContextLines, ValuesReadAsTheYamlReaderReadsThem) {
  const std::vector<std::string> values = {
      "plain", "a-b.c_d", "x/y@z", "a:b",  "a:",  "null", "Null", "NULL",  "~",
      "true",  "no",      "123",   "0x1F", "1e3", "-x",   ".5",   "a=b+c", "'q'",
      "\"q\"", "a #b",    "a b",   "a\t",  "a ",  "{a}",  "[a]",  "&a",    "*a",
      "!a",    "%a",      "@a",    "`a",   "|",   ">",    "?a",   "é",     "a,b"};
  const std::string fields[] = {"cluster", "namespace", "user", "name"};
  for (const std::string& field : fields) {
    for (const std::string& value : values) {
      SCOPED_TRACE(field + ": " + value);
      std::string item = "- context:\n";
      for (const std::string f : {"cluster", "namespace", "user"}) {
        item += "    " + f + ": " + (f == field ? value : "v") + "\n";
      }
      item += "  name: " + (field == "name" ? value : std::string("n")) + "\n";
      std::string indentedItem;
      for (size_t at = 0; at < item.size();) {
        const size_t end = item.find('\n', at);
        indentedItem += "  " + item.substr(at, end + 1 - at);
        at = end + 1;
      }
      auto quick = kube::LoadKubeconfig("contexts:\n" + item);
      auto whole = kube::LoadKubeconfig("contexts:\n" + indentedItem);
      // Values that are no YAML fail both ways (at columns two apart).
      ASSERT_EQ(static_cast<bool>(quick), static_cast<bool>(whole));
      if (!quick) continue;
      EXPECT_EQ(kube::SerializeKubeconfig(*quick), kube::SerializeKubeconfig(*whole));
    }
  }
}

// The quick reader's own verdicts: the usual form is read, anything else is left to the YAML
// reader.
TEST(ContextLines, ReadsOnlyTheUsualForm) {
  const std::string item = "- context:\n    cluster: c\n    namespace: n\n    user: u\n  name: x\n";
  struct Case {
    std::string text;
    bool read;
  };
  const std::vector<Case> cases = {
      {item + item, true},
      {"- context:\n    cluster: c\n    user: u\n  name: x", true},  // no namespace, no last \n
      {"", true},
      {"- name: x\n  context:\n    cluster: c\n    user: u\n", false},
      {"- context:\n    cluster: c\n    user: u\n  name: x\n\n", false},
      {"- context:\n    cluster: c\n    user: u\n  name: x\n# note\n", false},
      {"- context:\n    user: u\n    cluster: c\n  name: x\n", false},
      {"- context:\n    cluster: c\n    user: u\n    extra: e\n  name: x\n", false},
      {"- context:\n    cluster: c\n    user: u\n  name: x\n  beside: y\n", false},
      {"- context:\n    cluster: c\r\n    user: u\n  name: x\n", false},
      {"- context:\n    cluster: c\n    user: null\n  name: x\n", false},
  };
  std::vector<kube::ContextLine> lines;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(kube::ReadContextLines(c.text, lines), c.read);
  }
  const std::string two = item + "- context:\n    cluster: c2\n    user: u2\n  name: y\n";
  ASSERT_TRUE(kube::ReadContextLines(two, lines));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].name, "x");
  EXPECT_EQ(lines[0].namespace_, "n");
  EXPECT_EQ(lines[1].cluster, "c2");
  EXPECT_EQ(lines[1].authInfo, "u2");
  EXPECT_EQ(lines[1].namespace_, "");
}

}  // namespace
