/*
 * Checks the built-in word lists, the YAML decoder that reads them, and the helper that takes a
 * command's name from its use line. The built-in text goes through the same decoder as the small
 * literals, so a decoder change can break both tests.
 */
#include "runtime/plugin/lint_vocabulary.hpp"

#include <gtest/gtest.h>

#include <set>

namespace runtime::lint {
namespace {

TEST(PluginWords, BuiltInVocabularyHasTheListedEntries) {
  EXPECT_TRUE(pluginWordsText().starts_with("---\nnouns:\n  - "));
  auto terms = decodeTerms(pluginWordsText());
  ASSERT_TRUE(terms) << terms.error().Message();
  // The sizes are pinned, so adding or removing a word means changing the count here too.
  EXPECT_EQ(terms->Nouns.size(), 122u);
  EXPECT_EQ(terms->Verbs.size(), 46u);
  EXPECT_EQ(terms->GlobalFlags.size(), 17u);
  EXPECT_EQ(terms->CmdFlags.size(), 229u);
  for (const auto* list : {&terms->Nouns, &terms->Verbs, &terms->GlobalFlags, &terms->CmdFlags}) {
    // A set drops repeats, so equal sizes prove that no word occurs twice within one list.
    EXPECT_EQ(std::set<std::string>(list->begin(), list->end()).size(), list->size());
  }
  // Words YAML could read as other types stay text.
  EXPECT_TRUE(contains(terms->GlobalFlags, "yes"));
  EXPECT_TRUE(contains(terms->CmdFlags, "CEIP-opt-in"));
  EXPECT_TRUE(contains(terms->Nouns, "namespaces"));
  EXPECT_TRUE(contains(terms->Verbs, "generate-docs"));
  EXPECT_TRUE(contains(terms->GlobalFlags, "verbose"));
  EXPECT_TRUE(contains(terms->CmdFlags, "docs-dir"));
  EXPECT_FALSE(contains(terms->CmdFlags, "Output"));
}

TEST(DecodeTerms, IgnoresOtherKeysAndRejectsBadShapes) {
  // The number under "extra" would be refused as a word list, so it passes because its key is not
  // read. Absent lists come out empty.
  auto terms = decodeTerms("nouns: [a]\nextra: 1\n");
  ASSERT_TRUE(terms);
  EXPECT_EQ(terms->Nouns, std::vector<std::string>{"a"});
  EXPECT_TRUE(terms->Verbs.empty());

  struct Case {
    const char* yaml;
    const char* want;
  };
  // `~` is YAML's null, so it is refused instead of being taken as text.
  const Case bad[] = {
      {"nouns: {a: b}\n", "key \"nouns\" is not a list"},
      {"verbs: [a, [b]]\n", "key \"verbs\" holds an entry that is not a string"},
      {"global-flags: [a, ~]\n", "key \"global-flags\" holds an entry that is not a string"},
      {"- a\n", "vocabulary is not a mapping"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.yaml);
    auto got = decodeTerms(c.yaml);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().Message(), c.want);
  }
  // The unclosed bracket is a YAML syntax error; its message is not pinned.
  EXPECT_FALSE(decodeTerms("nouns: [a\n"));
}

TEST(RawUse, FirstWordOfUseLine) {
  EXPECT_EQ(rawUse("get [flags]"), "get");
  EXPECT_EQ(rawUse("namespaces"), "namespaces");
  EXPECT_EQ(rawUse(""), "");
  EXPECT_EQ(rawUse("   "), "");
  EXPECT_EQ(rawUse(" get x"), "get");
}

}  // namespace
}  // namespace runtime::lint
