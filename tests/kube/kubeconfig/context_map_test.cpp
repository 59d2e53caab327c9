#include <gtest/gtest.h>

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

std::vector<std::string> names(const kube::ContextMap& contexts, std::string_view from = "") {
  std::vector<std::string> out;
  contexts.ForEachFrom(from, [&](std::string_view name, const kube::ContextMap::View&) {
    out.emplace_back(name);
    return true;
  });
  return out;
}

// Contexts read from a file and contexts set through the map interface are one sorted map:
// every operation sees both, and a context read from the file can be changed like any other.
TEST(ContextMap, ReadContextsBehaveAsMapEntries) {
  auto loaded = kube::LoadKubeconfig(document({"b", "d", "f"}));
  ASSERT_TRUE(loaded) << loaded.error().Message();
  kube::ContextMap& contexts = loaded->contexts;
  contexts["c"].cluster = "set";
  contexts.emplace("e", kube::Context{.cluster = "emplaced"});
  EXPECT_FALSE(contexts.emplace("d", kube::Context{.cluster = "not taken"}).second);
  EXPECT_EQ(contexts.size(), 5u);
  EXPECT_EQ(names(contexts), (std::vector<std::string>{"b", "c", "d", "e", "f"}));
  EXPECT_EQ(names(contexts, "cc"), (std::vector<std::string>{"d", "e", "f"}));
  EXPECT_EQ(names(contexts, "e"), (std::vector<std::string>{"e", "f"}));  // an entry
  EXPECT_EQ(names(contexts, "f"), (std::vector<std::string>{"f"}));       // a record

  const auto d = contexts.Lookup("d");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->cluster, "c");
  EXPECT_EQ(d->authInfo, "u");
  EXPECT_EQ(d->namespace_, "ns-d");
  EXPECT_FALSE(contexts.Lookup("a"));
  EXPECT_TRUE(contexts.contains("f"));

  contexts.at("d").namespace_ = "changed";
  EXPECT_EQ(contexts.Lookup("d")->namespace_, "changed");
  EXPECT_EQ(contexts.erase("b"), 1u);
  EXPECT_EQ(contexts.erase("b"), 0u);
  contexts.insert_or_assign("f", kube::Context{.cluster = "replaced"});
  EXPECT_EQ(contexts.size(), 4u);
  EXPECT_EQ(contexts.find("f")->second.cluster, "replaced");
  EXPECT_EQ(contexts.find("b"), contexts.end());

  std::vector<std::string> iterated;
  for (const auto& [name, entry] : contexts) iterated.push_back(name + "=" + entry.cluster);
  EXPECT_EQ(iterated, (std::vector<std::string>{"c=set", "d=c", "e=emplaced", "f=replaced"}));
  const std::string text = kube::SerializeKubeconfig(*loaded);
  EXPECT_NE(text.find("    namespace: changed\n    user: u\n  name: d\n"), std::string::npos);
  EXPECT_EQ(text.find("name: b\n"), std::string::npos);
}

// A copy reads the same bytes as the document it was copied from, after that is gone.
TEST(ContextMap, CopiesOutliveTheDocumentTheyCameFrom) {
  auto loaded = std::make_unique<kube::Kubeconfig>(*kube::LoadKubeconfig(document({"a", "b"})));
  const kube::Kubeconfig copy = *loaded;
  const std::string want = kube::SerializeKubeconfig(*loaded);
  loaded.reset();
  EXPECT_EQ(kube::SerializeKubeconfig(copy), want);
  EXPECT_EQ(copy.contexts.Lookup("b")->namespace_, "ns-b");
  kube::Kubeconfig cleared = copy;
  cleared.contexts.clear();
  EXPECT_TRUE(cleared.contexts.empty());
  EXPECT_EQ(copy.contexts.size(), 2u);
}

// Texts longer than a record holds, and many clusters, are kept as full entries or records
// alike: the document reads and writes the same.
TEST(ContextMap, LongTextsAndManyClusters) {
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
  EXPECT_EQ(loaded->contexts.Lookup("b")->namespace_, longName);
  EXPECT_EQ(loaded->contexts.Lookup(longName)->cluster, "c");
  EXPECT_EQ(loaded->contexts.Lookup("a139")->cluster, "c0");
  EXPECT_EQ(loaded->contexts.Lookup("a125")->cluster, "c12");
  const std::string written = kube::SerializeKubeconfig(*loaded);
  kube::Kubeconfig entries;  // the same contexts set one by one
  for (const auto& [name, c] : loaded->contexts) entries.contexts.emplace(name, c);
  EXPECT_EQ(kube::SerializeKubeconfig(entries), written);
  auto again = kube::LoadKubeconfig(written);
  ASSERT_TRUE(again) << again.error().Message();
  EXPECT_EQ(kube::SerializeKubeconfig(*again), written);
}

// Names out of order, and names repeated, read as they do through the general reader.
TEST(ContextMap, NamesOutOfOrderAndRepeatedNames) {
  auto unordered = kube::LoadKubeconfig(document({"m", "z", "a", "n"}));
  ASSERT_TRUE(unordered) << unordered.error().Message();
  EXPECT_EQ(names(unordered->contexts), (std::vector<std::string>{"a", "m", "n", "z"}));
  for (const auto& repeated : std::vector<std::vector<std::string>>{
           {"a", "b", "a"}, {"b", "a", "b"}, {"a", "a"}, {"b", "a", "a"}}) {
    auto got = kube::LoadKubeconfig(document(repeated));
    ASSERT_FALSE(got);
    EXPECT_NE(got.error().Message().find("duplicate name"), std::string::npos)
        << got.error().Message();
  }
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
