/*
 * Feeds awkward strings through the writers and parses the result again, expecting the same
 * strings back. The strings serve as list items, as keys and as cells of added rows. YAML is read
 * with yaml-cpp and with both YamlDoc parsers, JSON with nlohmann::json. The one input that is not
 * valid UTF-8 cannot survive as it is, so expected values pass through readBack.
 */
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/yaml_doc.hpp"
#include "runtime/output/output_writer.hpp"
#include "support/yaml_edge_strings.hpp"
#include "support/yaml_tree.hpp"

namespace {

using namespace std::string_literals;

using runtime::Entry;
using runtime::List;
using runtime::Record;
using runtime::Value;

std::string render(const std::string& format, Value data) {
  std::ostringstream out;
  runtime::NewObjectWriter(out, format, std::move(data))->Render();
  return out.str();
}

// Strings a plain scalar would turn into something else, or into another string.
const std::vector<std::string> kNeedQuotes = {
    "",       "true",     "True",     "yes",       "No",      "on",      "y",         "null",
    "Null",   "~",        "123",      "-5",        "+1",      "0x1F",    "0o17",      "017",
    "1.5",    ".5",       "1e3",      "1_000",     "1:30",    ".inf",    "-.Inf",     ".NaN",
    "x: y",   "x:",       "- z",      "-",         "---",     "...",     "#c",        "a #b",
    "? q",    "[a]",      "{a}",      "*ref",      "&anchor", "!tag",    "|",         ">",
    "'s",     "\"d",      "%dir",     "@at",       "`bt",     " lead",   "trail ",    "\ttab",
    "a\nb",   "cr\r",     "nul\0x"s,  "bell\a",    "esc\x1b", "del\x7f", "nel\u0085", "nbsp\u00a0",
    "\u00a0", "ls\u2028", "ps\u2029", "bom\ufeff", "=",       "<<",      "bad\xff",
};

// Strings that stay plain scalars and still read back unchanged.
const std::vector<std::string> kPlain = {"back\\slash", "quote\"d", "<a>&",  "é ü 日本", "a,b",
                                         "x:y",         "a#b",      "a - b", "ns-1",     "v1.2.3"};

// The strings that need quotes come first, and the tag check relies on that order. Both lists are
// defined above in this file and so are initialised before this one.
const std::vector<std::string> kAwkward = [] {
  auto all = kNeedQuotes;
  all.insert(all.end(), kPlain.begin(), kPlain.end());
  return all;
}();

// What a reader gets back: bytes that are not UTF-8 turn into U+FFFD.
std::string readBack(const std::string& s) { return s == "bad\xff" ? "bad\uFFFD" : s; }

TEST(RoundTrip, YAMLReadsBackTheSameStrings) {
  List items;
  for (const auto& s : kAwkward) items.emplace_back(std::string(s));
  const std::string text = render("yaml", Value(items));
  YAML::Node doc;
  // yaml-cpp throws on text it cannot parse; the failure then shows the whole document.
  ASSERT_NO_THROW(doc = YAML::Load(text)) << text;
  ASSERT_TRUE(doc.IsSequence());
  ASSERT_EQ(doc.size(), kAwkward.size());
  for (std::size_t i = 0; i < kAwkward.size(); ++i) {
    SCOPED_TRACE(kAwkward[i]);
    EXPECT_EQ(doc[i].as<std::string>(), readBack(kAwkward[i]));
    // Quoted exactly when needed, so that no reader resolves it to another type.
    EXPECT_EQ(doc[i].Tag(), i < kNeedQuotes.size() ? "!" : "?");
  }
}

TEST(RoundTrip, YAMLKeysAndNestedValuesReadBack) {
  Record record;
  for (const auto& s : kAwkward) record.fields.push_back(Entry{s, List{s}});
  const std::string text = render("yaml", Value(record));
  YAML::Node doc;
  ASSERT_NO_THROW(doc = YAML::Load(text)) << text;
  ASSERT_TRUE(doc.IsMap());
  // An equal count shows that no two keys collapsed into one when they were read back.
  ASSERT_EQ(doc.size(), kAwkward.size());
  for (const auto& s : kAwkward) {
    SCOPED_TRACE(s);
    const YAML::Node value = doc[readBack(s)];
    ASSERT_TRUE(value.IsSequence()) << text;
    EXPECT_EQ(value[0].as<std::string>(), readBack(s));
  }
}

// The edge strings as keys and list items of `-o yaml`: both routes of our own reader get each
// back as the same string.
TEST(RoundTrip, YAMLEdgeStringsReadBackThroughOurReader) {
  const std::vector<std::string>& strings = support::YamlEdgeStrings();
  Record record;
  // The fixed second item shows that parsing continues correctly after the edge string.
  for (const auto& s : strings) record.fields.push_back(Entry{s, List{s, "end"}});
  const std::string text = render("yaml", Value(record));
  std::optional<base::YamlDoc> fast = base::YamlDoc::ParseFast(text);
  auto slow = base::YamlDoc::ParseSlow(text);
  ASSERT_TRUE(slow) << slow.error().Message() << "\n" << text;
  // The fast parser may return nothing, and its turn is then skipped. The slow one must succeed,
  // as asserted above, so at least one document is checked.
  for (const base::YamlDoc* doc : {fast ? &*fast : nullptr, &*slow}) {
    if (doc == nullptr) continue;
    const base::YamlRef root = doc->Root();
    ASSERT_TRUE(root.IsMap());
    ASSERT_EQ(root.size(), strings.size());
    for (const std::string& s : strings) {
      SCOPED_TRACE(testing::PrintToString(s));
      // Keys are searched one by one through their decoded text, so a key that was read back
      // wrongly is simply not found.
      std::size_t i = 0;
      while (i < root.size() && root.Key(i).Text() != s) ++i;
      // Reaching root.size() means the key is missing, and the accesses below would then be out of
      // range.
      ASSERT_LT(i, root.size());
      EXPECT_TRUE(support::ReadsAsString(root.Key(i), s));
      EXPECT_TRUE(support::ReadsAsString(root.Value(i).Item(0), s));
      EXPECT_TRUE(support::ReadsAsString(root.Value(i).Item(1), "end"));
    }
  }
}

TEST(RoundTrip, JSONReadsBackTheSameValues) {
  Record record;
  nlohmann::json want = nlohmann::json::object();
  for (const auto& s : kAwkward) {
    // The number, the boolean and null next to the string show that their types survive as well.
    record.fields.push_back(Entry{s, List{s, 7, true, nullptr}});
    want[readBack(s)] = nlohmann::json::array({readBack(s), 7, true, nullptr});
  }
  const std::string text = render("json", Value(record));
  nlohmann::json got;
  ASSERT_NO_THROW(got = nlohmann::json::parse(text)) << text;
  // nlohmann::json compares objects without regard to the order in which the members were added.
  EXPECT_EQ(got, want);
  // The characters that must not reach HTML or JavaScript as they are.
  for (const char* raw : {"<", ">", "&", "\u2028", "\u2029"}) {
    EXPECT_EQ(text.find(raw), std::string::npos) << raw;
  }
}

TEST(RoundTrip, RowWriterOutputReadsBack) {
  std::ostringstream json, yaml;
  for (auto* out : {&json, &yaml}) {
    // The address of the stream selects the format, so both outputs come from the same keys and
    // rows.
    auto writer = runtime::NewOutputWriterWithOptions(*out, out == &json ? "json" : "yaml", {},
                                                      {"NAME", "PORT"});
    for (const auto& s : kAwkward) writer->AddRow({s, 443});
    writer->Render();
  }
  const auto parsedJSON = nlohmann::json::parse(json.str());
  const auto parsedYAML = YAML::Load(yaml.str());
  ASSERT_EQ(parsedJSON.size(), kAwkward.size());
  ASSERT_EQ(parsedYAML.size(), kAwkward.size());
  // Rows keep the order in which they were added, so index i leads back to the string that went
  // in.
  for (std::size_t i = 0; i < kAwkward.size(); ++i) {
    SCOPED_TRACE(kAwkward[i]);
    EXPECT_EQ(parsedJSON[i]["name"], readBack(kAwkward[i]));
    EXPECT_EQ(parsedJSON[i]["port"], 443);
    EXPECT_EQ(parsedYAML[i]["name"].as<std::string>(), readBack(kAwkward[i]));
    EXPECT_EQ(parsedYAML[i]["port"].as<int>(), 443);
  }
}

}  // namespace
