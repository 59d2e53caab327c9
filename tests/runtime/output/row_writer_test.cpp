/*
 * Checks the writer that is given keys first, then rows, and prints them on Render. The same rows
 * can become a table, a listing with one line per key, or JSON and YAML objects. For objects the
 * keys are rewritten and sorted, and values keep their types unless WithAutoStringify is set. The
 * helper render runs the whole sequence for one format and returns the exact text.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "runtime/output/output_writer.hpp"

namespace {

using runtime::List;
using runtime::Value;

std::string render(const std::string& format, const std::vector<std::string>& keys,
                   const std::vector<std::vector<Value>>& rows, bool autoStringify = false) {
  std::ostringstream out;
  std::vector<runtime::WriterOption> options;
  if (autoStringify) options.push_back(runtime::WithAutoStringify());
  auto writer = runtime::NewOutputWriterWithOptions(out, format, options, keys);
  for (const auto& row : rows) writer->AddRow(row);
  writer->Render();
  return out.str();
}

const std::vector<std::string> kKeys = {"NAME", "PROJECT"};
const std::vector<std::vector<Value>> kRows = {{"a", "p1"}, {"bb", "p2"}};

TEST(RowWriter, PrintsEveryFormat) {
  struct Case {
    std::string format;
    std::string want;
  };
  // In the listing a key line gathers that key's values from all rows. Values start 13 columns
  // after the indent: "NAME:" takes 5 and gets 8 spaces, "PROJECT:" takes 8 and gets 5.
  const Case cases[] = {
      {"listtable",
       "  NAME:        a, bb\n"
       "  PROJECT:     p1, p2\n"},
      {"json",
       "[\n"
       "  {\n"
       "    \"name\": \"a\",\n"
       "    \"project\": \"p1\"\n"
       "  },\n"
       "  {\n"
       "    \"name\": \"bb\",\n"
       "    \"project\": \"p2\"\n"
       "  }\n"
       "]"},
      {"yaml",
       "- name: a\n"
       "  project: p1\n"
       "- name: bb\n"
       "  project: p2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(render(c.format, kKeys, kRows), c.want);
  }
}

TEST(RowWriter, PrintsEveryFormatWithoutRows) {
  struct Case {
    std::string format;
    std::string want;
  };
  // With no rows the table and the listing still show their keys, including the padding at the
  // line end. JSON and YAML give an empty list, not null.
  const Case cases[] = {
      {"table", "  NAME  PROJECT  \n"},
      {"listtable",
       "  NAME:        \n"
       "  PROJECT:     \n"},
      {"json", "[]"},
      {"yaml", "[]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(render(c.format, kKeys, {}), c.want);
  }
}

TEST(RowWriter, RewritesKeysForJSONAndYAML) {
  const std::vector<std::string> keys = {"ControlPlane APIServer Port", "NAME"};
  // Keys become lower case with underscores for spaces, while the number 443 stays a number.
  EXPECT_EQ(render("json", keys, {{443, "nm"}}),
            "[\n"
            "  {\n"
            "    \"controlplane_apiserver_port\": 443,\n"
            "    \"name\": \"nm\"\n"
            "  }\n"
            "]");
  EXPECT_EQ(render("yaml", keys, {{443, "nm"}}),
            "- controlplane_apiserver_port: 443\n"
            "  name: nm\n");
}

TEST(RowWriter, BuildsObjectsFromRowsOfAnyLength) {
  const std::vector<std::string> keys = {"B", "A", "b"};
  // A short row lacks the missing keys; extra values fall away; of two keys that rewrite
  // alike the later position wins where the row reaches it.
  const std::vector<std::vector<Value>> rows = {{"b0"}, {"b1", "a1", "b1late", "extra"}, {}};
  // B and b both become b. The first row ends at position one, so b0 stays; the second reaches
  // position three, so b1late replaces b1 and "extra" has no key. The empty row still yields an
  // object.
  EXPECT_EQ(render("yaml", keys, rows),
            "- b: b0\n"
            "- a: a1\n"
            "  b: b1late\n"
            "- {}\n");
  EXPECT_EQ(render("json", keys, rows),
            "[\n"
            "  {\n"
            "    \"b\": \"b0\"\n"
            "  },\n"
            "  {\n"
            "    \"a\": \"a1\",\n"
            "    \"b\": \"b1late\"\n"
            "  },\n"
            "  {}\n"
            "]");
  // The listing skips rows too short for a key and ignores dynamic keys.
  EXPECT_EQ(render("listtable", keys, rows),
            "  B:           b0, b1\n"
            "  A:           a1\n"
            "  b:           b1late\n");
}

TEST(RowWriter, AutoStringifyTurnsValuesIntoText) {
  const std::vector<std::string> keys = {"PORT", "NAMES"};
  const std::vector<std::vector<Value>> rows = {{443, List{"a", "b"}}};
  EXPECT_EQ(render("json", keys, rows, true),
            "[\n"
            "  {\n"
            "    \"names\": \"[a b]\",\n"
            "    \"port\": \"443\"\n"
            "  }\n"
            "]");
  // Quotes keep the texts from being read as something else: bare, [a b] would be a list and 443 a
  // number. The keys come out sorted, so names precedes port although PORT was given first.
  EXPECT_EQ(render("yaml", keys, rows, true),
            "- names: \"[a b]\"\n"
            "  port: \"443\"\n");
  EXPECT_EQ(render("json", keys, rows, false),
            "[\n"
            "  {\n"
            "    \"names\": [\n"
            "      \"a\",\n"
            "      \"b\"\n"
            "    ],\n"
            "    \"port\": 443\n"
            "  }\n"
            "]");
}

// The long key has 15 bytes, so W is 17, and values start three columns past W, counted from the
// indent: 16 characters of key and colon plus 4 spaces. Null shows as <nil> and a list as its
// items in brackets.
TEST(RowWriter, ListsTextFormsWithWideKeys) {
  // W is the longest key in bytes plus two when that exceeds 10.
  EXPECT_EQ(render("listtable", {"A_VERY_LONG_KEY", "N"}, {{true, nullptr}, {7, List{1, "x"}}}),
            "  A_VERY_LONG_KEY:    true, 7\n"
            "  N:                  <nil>, [1 x]\n");
}

TEST(RowWriter, CopiesRowsWhenAdded) {
  std::ostringstream out;
  auto writer = runtime::NewOutputWriterWithOptions(out, "table", {}, {"A"});
  std::vector<Value> row = {"first"};
  writer->AddRow(row);
  // The writer must hold its own copy by now, or the first row would print as "second" too.
  row[0] = "second";
  writer->AddRow(row);
  // Keys are taken when rendering, so replacing them after the rows were added still changes the
  // header from A to K. Column width follows the longest cell, here the six letters of "second".
  writer->SetKeys({"K"});
  writer->Render();
  EXPECT_EQ(out.str(),
            "  K       \n"
            "  first   \n"
            "  second  \n");
}

}  // namespace
