/*
 * Checks how the object writer turns a Value tree into JSON or YAML. Callers' structs go through
 * ToValue, literal trees are built from Record and List, and render passes either to a new writer
 * and returns the exact text. The remaining tests cover what happens instead of normal output:
 * values JSON cannot hold, unknown formats, row calls on an object writer and streams that refuse
 * data.
 */
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "runtime/output/output_writer.hpp"

namespace {

using runtime::Entry;
using runtime::List;
using runtime::Record;
using runtime::Value;

// A record type declared the way callers declare theirs: keys once, in display order.
struct Workload {
  std::string name;
  std::string controlPlane;
  int port = 0;
  std::vector<std::string> dnsNames;
  // Pairs each printed key with a member, so the key may differ from the C++ name, as
  // control_plane does. The order of the tuple is the order of the output.
  static constexpr auto kRecordFields = std::tuple{
      runtime::Field{"name", &Workload::name},
      runtime::Field{"control_plane", &Workload::controlPlane},
      runtime::Field{"port", &Workload::port}, runtime::Field{"dns_names", &Workload::dnsNames}};
};

std::string render(const std::string& format, Value data) {
  std::ostringstream out;
  runtime::NewObjectWriter(out, format, std::move(data))->Render();
  return out.str();
}

const std::vector<Workload> kWorkloads = {{"ns-1", "sv.example", 443, {"a", "b"}},
                                          {"ns-2", "sv.example", 6443, {}}};

TEST(ObjectWriter, PrintsRecordsInDeclaredFieldOrder) {
  // JSON ends without a newline, whereas the YAML text below ends with one.
  EXPECT_EQ(render("json", runtime::ToValue(kWorkloads)), R"([
  {
    "name": "ns-1",
    "control_plane": "sv.example",
    "port": 443,
    "dns_names": [
      "a",
      "b"
    ]
  },
  {
    "name": "ns-2",
    "control_plane": "sv.example",
    "port": 6443,
    "dns_names": []
  }
])");
  EXPECT_EQ(render("yaml", runtime::ToValue(kWorkloads)), R"(- name: ns-1
  control_plane: sv.example
  port: 443
  dns_names:
    - a
    - b
- name: ns-2
  control_plane: sv.example
  port: 6443
  dns_names: []
)");
  // The same declaration gives the text form the table shows.
  EXPECT_EQ(runtime::TextForm(Value(kWorkloads[0])), "{ns-1 sv.example 443 [a b]}");
}

TEST(ObjectWriter, IndentsNestedYAMLToMultiplesOfFour) {
  const Value data = Record{{
      {"top", Record{{{"a", Record{{{"deep", List{Record{{{"k", "v"}}}}}}}}, {"z", List{1, 2}}}}},
      {"pairs", List{List{"x", "y"}, List{}}},
      {"empty", Record{}},
      {"none", nullptr},
  }};
  // Each mapping level moves in by four columns, so the item under deep starts at column 12. A
  // list inside a list shares its line, and its second item aligns two columns further in. "y" is
  // quoted because YAML 1.1 readers may take it for a boolean; x needs no quotes.
  EXPECT_EQ(render("yaml", data), R"(top:
    a:
        deep:
            - k: v
    z:
        - 1
        - 2
pairs:
    - - x
      - "y"
    - []
empty: {}
none: null
)");
  EXPECT_EQ(render("json", data), R"({
  "top": {
    "a": {
      "deep": [
        {
          "k": "v"
        }
      ]
    },
    "z": [
      1,
      2
    ]
  },
  "pairs": [
    [
      "x",
      "y"
    ],
    []
  ],
  "empty": {},
  "none": null
})");
}

TEST(ObjectWriter, PrintsEmptyAndScalarDocuments) {
  struct Case {
    std::string name;
    Value data;
    std::string json;
    std::string yaml;
  };
  // A whole fraction loses its point in JSON but stays 2.0 in YAML, where a plain 2 would read
  // back as an integer.
  const Case cases[] = {
      {"empty list", List{}, "[]", "[]\n"},  {"empty record", Record{}, "{}", "{}\n"},
      {"null", nullptr, "null", "null\n"},   {"text", "x", "\"x\"", "x\n"},
      {"negative", -7, "-7", "-7\n"},        {"fraction", 1.5, "1.5", "1.5\n"},
      {"whole fraction", 2.0, "2", "2.0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(render("json", c.data), c.json);
    EXPECT_EQ(render("yaml", c.data), c.yaml);
  }
}

TEST(ObjectWriter, ReportsUnencodableValuesInsideTheOutput) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The bad value sits inside a nested record, yet the message replaces the whole document:
  // neither the bracket nor "ok" is printed before it. YAML has its own notation for these numbers
  // and prints them.
  EXPECT_EQ(render("json", List{"ok", Record{{{"x", nan}}}}), "json: unsupported value: NaN");
  EXPECT_EQ(render("json", -inf), "json: unsupported value: -Inf");
  EXPECT_EQ(render("yaml", List{nan, inf, -inf}), "- .nan\n- .inf\n- -.inf\n");
}

TEST(ObjectWriter, RejectsFormatsOtherThanJSONAndYAML) {
  for (const std::string format : {"table", "listtable", "", "JSON"}) {
    SCOPED_TRACE(format);
    EXPECT_EQ(render(format, List{"x"}), "Invalid output format: " + format + "\n");
  }
}

TEST(ObjectWriter, ReportsRowOperationsAsProgrammingErrors) {
  std::ostringstream out;
  auto writer = runtime::NewObjectWriter(out, "json", List{});
  writer->SetKeys({"A"});
  writer->MarkDynamicKeys({"A"});
  writer->AddRow({"x"});
  writer->Render();
  // Each misuse writes its line to the output and changes nothing else, so Render still prints the
  // empty list.
  EXPECT_EQ(out.str(),
            "Programming error, attempt to add headers to object output\n"
            "Programming error, attempt to mark dynamic headers to object output\n"
            "Programming error, attempt to add rows to object output\n"
            "[]");
}

TEST(ObjectWriter, EscapesJSONForHTMLAndLineSeparators) {
  EXPECT_EQ(render("json", "<a href=\"x\">&</a>\\"),
            R"("\u003ca href=\"x\"\u003e\u0026\u003c/a\u003e\\")");
  // DEL and é pass through unescaped. The expected text continues in an ordinary literal because a
  // raw one would not turn \x7f into a byte.
  EXPECT_EQ(render("json", "\u2028\u2029\n\t\x01\x7f é"), R"("\u2028\u2029\n\t\u0001)"
                                                          "\x7f é\"");
  EXPECT_EQ(render("json", "bad\xff"), R"("bad\ufffd")");
}

// A stream buffer that takes nothing, so every write fails.
struct RefusingBuffer : std::streambuf {
  // No put area is set, so the base class hands every character here and each write fails at once.
  int overflow(int) override { return traits_type::eof(); }
};

TEST(ObjectWriter, IgnoresWriteErrorsEvenFromThrowingStreams) {
  RefusingBuffer buffer;
  std::ostream out(&buffer);
  // Makes the stream throw on failure; by default it would just set its state bits, and the checks
  // below would prove little.
  out.exceptions(std::ios::badbit | std::ios::failbit);
  EXPECT_NO_THROW(runtime::NewObjectWriter(out, "json", List{"x"})->Render());
  EXPECT_NO_THROW(runtime::NewObjectWriter(out, "json", List{})->AddRow({"x"}));
  auto rows = runtime::NewOutputWriterWithOptions(out, "table", {}, {"A"});
  rows->AddRow({"x"});
  EXPECT_NO_THROW(rows->Render());
}

}  // namespace
