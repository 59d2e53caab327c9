// What a YAML reader takes a plain (unquoted, untagged) scalar for: the one resolver behind
// every decision to write a string plain or quoted, and behind the configuration decoder.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace base {

// The rules a reader resolves plain scalars by.
enum class YamlSchema {
  // YAML 1.2 core schema: null (empty, ~, null), booleans (true, false), integers (decimal,
  // 0o octal, 0x hex, within 64 bits), floats (decimal, .inf, .nan); each word in lower,
  // capitalised or upper case.
  Core12,
  // YAML 1.1 as kubeconfig readers resolve it: Core12's words plus y/n, yes/no, on/off and
  // "<<", integers with 0b, 0o, 0x or leading-0 octal digits and "_" between digits, and
  // timestamps ("2006-1-2" with an optional time).
  Yaml11,
  // Any reader of either version, however lax about letter case: the words of both in any
  // case, "=" and "-", and anything that starts like a number ("1", "-1", ".5", "+.inf").
  AnyVersion,
};

// A resolved plain scalar. The value fields are set for Core12 only.
struct PlainScalar {
  // Merge: the "<<" key; Other: AnyVersion's "not surely a string".
  enum class Kind { Null, Bool, Int, Float, Timestamp, Merge, Other, String };
  Kind kind = Kind::String;
  bool boolean = false;
  std::int64_t integer = 0;
  double number = 0;  // decimal integers beyond 64 bits resolve as floats
};

// What a reader of `schema` takes the plain scalar `text` for.
PlainScalar ResolvePlainScalar(std::string_view text, YamlSchema schema);

// Whether `text`, written as a plain scalar, reads back as this same string under `schema`
// (the syntax of plain scalars, indicators and line breaks, is the caller's to check).
inline bool PlainScalarIsString(std::string_view text, YamlSchema schema) {
  return ResolvePlainScalar(text, schema).kind == PlainScalar::Kind::String;
}

// An integer as YAML 1.1 readers of kubeconfigs take it (sign; 0x, 0o, 0b or leading-0 octal
// digits, or decimal ones): nullopt when it does not fit 64 bits (signed, or unsigned without a
// minus).
struct YamlInt {
  bool negative = false;
  std::uint64_t magnitude = 0;
};
std::optional<YamlInt> ParseYamlInt(std::string_view text);

// "1:20"-style sexagesimal numbers: floats to some YAML 1.1 readers though not to Yaml11, so
// emitters quote them.
bool IsSexagesimalNumber(std::string_view text);

}  // namespace base
