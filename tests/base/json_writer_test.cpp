/*
 * Checks that JsonWriter appends to a string owned by the caller and places commas, line breaks
 * and indentation itself. One sample document goes through both layouts, so the expected texts
 * differ only by options and not by calls. The other tests empty the string between items and
 * write documents without any nesting.
 */
#include "base/json_writer.hpp"

#include <gtest/gtest.h>

namespace base {
namespace {

// One document with every kind of token, nested, with empty containers at several depths.
void writeSample(JsonWriter& json) {
  json.BeginObject();
  json.Key("s").String("a\"<b>");
  json.Key("empty list").BeginArray().EndArray();
  // The smallest 64-bit value is written as a subtraction because 9223372036854775808 alone does
  // not fit a signed 64-bit integer. The other number is the largest unsigned one, 2^64 - 1.
  json.Key("list").BeginArray().Int(-9223372036854775807 - 1).Uint(18446744073709551615u);
  json.BeginObject().EndObject().Bool(true).Bool(false).Null().Number("1.5e+21").EndArray();
  json.Key("nested").BeginObject().Key("in").BeginArray().String("x").EndArray().EndObject();
  json.EndObject();
}

TEST(JsonWriter, IndentedAndCompactLayouts) {
  std::string indented;
  JsonWriter pretty(indented, {.indent = 2});
  writeSample(pretty);
  EXPECT_EQ(indented,
            "{\n"
            "  \"s\": \"a\\\"\\u003cb\\u003e\",\n"
            "  \"empty list\": [],\n"
            "  \"list\": [\n"
            "    -9223372036854775808,\n"
            "    18446744073709551615,\n"
            "    {},\n"
            "    true,\n"
            "    false,\n"
            "    null,\n"
            "    1.5e+21\n"
            "  ],\n"
            "  \"nested\": {\n"
            "    \"in\": [\n"
            "      \"x\"\n"
            "    ]\n"
            "  }\n"
            "}");
  std::string compact;
  // Indent 0 puts everything on one line without a space after the colon, and with escapeHtml off
  // `<b>` stays as it is.
  JsonWriter line(compact, {.indent = 0, .strings = {.letterEscapes = true, .escapeHtml = false}});
  writeSample(line);
  EXPECT_EQ(compact, R"({"s":"a\"<b>","empty list":[],"list":[-9223372036854775808,)"
                     R"(18446744073709551615,{},true,false,null,1.5e+21],"nested":{"in":["x"]}})");
}

TEST(JsonWriter, TheCallerMayHandOnTheTextBetweenItems) {
  std::string text, gathered;
  JsonWriter json(text, {.indent = 2});
  json.BeginArray();
  for (int i = 0; i < 3; ++i) {
    json.BeginObject().Key("i").Int(i).EndObject();
    gathered += text;
    // The writer goes on appending to the same string, so it has to remember by itself that an
    // item came before: the second object still starts with a comma although `text` is empty by
    // then.
    text.clear();
  }
  json.EndArray();
  // Collects the closing bracket, which is written after the last pass of the loop.
  gathered += text;
  EXPECT_EQ(gathered,
            "[\n  {\n    \"i\": 0\n  },\n  {\n    \"i\": 1\n  },\n  {\n    \"i\": 2\n  }\n]");
}

TEST(JsonWriter, TopLevelScalarsAndEmptyDocuments) {
  // The lambdas capture nothing and so convert to plain function pointers, which lets one table
  // hold them all.
  for (const auto& [write, want] : std::vector<std::pair<void (*)(JsonWriter&), std::string>>{
           {[](JsonWriter& j) { j.String("\b\f"); }, R"("\b\f")"},
           {[](JsonWriter& j) { j.BeginArray().EndArray(); }, "[]"},
           {[](JsonWriter& j) { j.BeginObject().EndObject(); }, "{}"},
           {[](JsonWriter& j) { j.Int(0); }, "0"},
       }) {
    std::string text;
    JsonWriter json(text, {.indent = 4});
    write(json);
    EXPECT_EQ(text, want);
  }
}

}  // namespace
}  // namespace base
