/*
 * Checks which type an unquoted YAML scalar resolves to under three rule sets, and what value
 * comes with it. A table compares kinds under Core12 and Yaml11 with the yes-or-no answer of
 * AnyVersion. Since that table ignores values, a second test reads the boolean, integer and number
 * that Core12 fills in. The last test covers base-60 numbers, which have a predicate of their own
 * because the resolver calls text such as 1:30 a string.
 */
#include "base/yaml_plain_scalar.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace {

using base::YamlSchema;
using Kind = base::PlainScalar::Kind;

// The same text read by the three rule sets: where they part is what each caller relies on.
TEST(YamlPlainScalar, SchemasDisagreeWhereTheirReadersDo) {
  struct Case {
    std::string text;
    Kind core12;
    Kind yaml11;
    // Stricter than both kinds being String: 1abc and 1:30 are strings in both columns yet false
    // here, so this column cannot be derived from the other two.
    bool anyVersionString;
  };
  // Rows sit on the edges of each rule. In 018 the digit 8 is not octal, so Yaml11 falls back to
  // Float. 18446744073709551615 is 2^64-1, which only an unsigned 64-bit integer holds: Int for
  // Yaml11, Float for Core12. 1e400 exceeds a double's range, and only Core12 still calls it
  // Float.
  const Case cases[] = {
      {"", Kind::Null, Kind::Null, false},
      {"~", Kind::Null, Kind::Null, false},
      {"NULL", Kind::Null, Kind::Null, false},
      {"nULL", Kind::String, Kind::String, false},
      {"True", Kind::Bool, Kind::Bool, false},
      {"yes", Kind::String, Kind::Bool, false},
      {"Off", Kind::String, Kind::Bool, false},
      {"y", Kind::String, Kind::Bool, false},
      {"<<", Kind::String, Kind::Merge, false},
      {"=", Kind::String, Kind::String, false},
      {"-", Kind::String, Kind::String, false},
      {"12", Kind::Int, Kind::Int, false},
      {"-12", Kind::Int, Kind::Int, false},
      {"0o17", Kind::Int, Kind::Int, false},
      {"017", Kind::Int, Kind::Int, false},
      {"018", Kind::Int, Kind::Float, false},
      {"0b101", Kind::String, Kind::Int, false},
      {"0x1F", Kind::Int, Kind::Int, false},
      {"0X1F", Kind::String, Kind::Int, false},
      // Beyond 64 bits: a string to the YAML 1.1 reader, unless it reads as a decimal float.
      {"0xFFFFFFFFFFFFFFFFF", Kind::String, Kind::String, false},
      {"1_000", Kind::String, Kind::Int, false},
      {"99999999999999999999", Kind::Float, Kind::Float, false},
      // The 64-bit bounds exactly: an integer at each, a float one past.
      {"-9223372036854775808", Kind::Int, Kind::Int, false},
      {"-9223372036854775809", Kind::Float, Kind::Float, false},
      {"18446744073709551615", Kind::Float, Kind::Int, false},
      {"1e400", Kind::Float, Kind::String, false},
      {"1.5", Kind::Float, Kind::Float, false},
      {".5", Kind::Float, Kind::Float, false},
      {"5.", Kind::Float, Kind::Float, false},
      {"1e3", Kind::Float, Kind::Float, false},
      {"1e", Kind::String, Kind::String, false},
      {".", Kind::String, Kind::String, true},
      {"-.Inf", Kind::Float, Kind::Float, false},
      {"+.inf", Kind::Float, Kind::Float, false},
      {"+.iNf", Kind::String, Kind::String, false},
      {".NaN", Kind::Float, Kind::Float, false},
      {"-.nan", Kind::String, Kind::String, false},
      {"2024-01-02", Kind::String, Kind::Timestamp, false},
      {"2024-1-2T3:04:05Z", Kind::String, Kind::Timestamp, false},
      {"2024-01-02 03:04:05", Kind::String, Kind::Timestamp, false},
      {"2024-01-02 03x04:05", Kind::String, Kind::String, false},
      {"2024-01-02 03:04x05", Kind::String, Kind::String, false},
      {"2024-13-02", Kind::String, Kind::String, false},
      {"1:30", Kind::String, Kind::String, false},
      {"1abc", Kind::String, Kind::String, false},
      {"v1.2.3", Kind::String, Kind::String, true},
      {"ns-1", Kind::String, Kind::String, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(base::ResolvePlainScalar(c.text, YamlSchema::Core12).kind, c.core12);
    EXPECT_EQ(base::ResolvePlainScalar(c.text, YamlSchema::Yaml11).kind, c.yaml11);
    EXPECT_EQ(base::PlainScalarIsString(c.text, YamlSchema::AnyVersion), c.anyVersionString);
  }
}

TEST(YamlPlainScalar, Core12CarriesTheValue) {
  const auto resolve = [](std::string_view text) {
    return base::ResolvePlainScalar(text, YamlSchema::Core12);
  };
  EXPECT_TRUE(resolve("TRUE").boolean);
  EXPECT_FALSE(resolve("false").boolean);
  // The magnitude 2^63 has no positive int64 counterpart, so parsing the digits first and negating
  // afterwards would overflow.
  EXPECT_EQ(resolve("-9223372036854775808").integer, INT64_MIN);
  EXPECT_EQ(resolve("+9223372036854775807").integer, INT64_MAX);
  EXPECT_EQ(resolve("9223372036854775808").kind, Kind::Float);
  // 2^63 is a power of two and so exact in a double, which lets the test compare with plain
  // equality.
  EXPECT_EQ(resolve("9223372036854775808").number, 9223372036854775808.0);
  EXPECT_EQ(resolve("0o777").integer, 0777);
  EXPECT_EQ(resolve("0xff").integer, 255);
  EXPECT_EQ(resolve("-2.5e-1").number, -0.25);
  EXPECT_EQ(resolve("-.inf").number, -INFINITY);
  // NaN never equals itself, so an equality check would fail here.
  EXPECT_TRUE(std::isnan(resolve(".nan").number));
  // Text cut from a longer buffer is read to its own end, never into the bytes after it.
  const std::string_view buffer = "9223372036854775808.e";
  // The first cut holds just the 19 digits. The second adds the dot and stops before the e;
  // reading on would find an exponent without digits, which makes 1e a string above.
  EXPECT_EQ(resolve(buffer.substr(0, 19)).kind, Kind::Float);
  EXPECT_EQ(resolve(buffer.substr(0, 20)).kind, Kind::Float);
}

TEST(YamlPlainScalar, SexagesimalNumbers) {
  // The first group may pass 59, as in 190:20:30, and later groups may have one digit.
  for (const char* yes : {"1:30", "-1:30", "190:20:30", "1_0:5:9.25", "+1:2"}) {
    EXPECT_TRUE(base::IsSexagesimalNumber(yes)) << yes;
  }
  // A colon needs digits on both sides, and groups after the first stay below 60.
  for (const char* no : {"", "1", "1:", ":30", "1:60", "1:3a", "a:1", "1:30:"}) {
    EXPECT_FALSE(base::IsSexagesimalNumber(no)) << no;
  }
}

}  // namespace
