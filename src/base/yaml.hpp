// The one place that calls yaml-cpp's parser: nesting bounded, exceptions turned into errors.
#pragma once

#include <yaml-cpp/yaml.h>

#include <string_view>

#include "base/error.hpp"

namespace base {

// Deepest nesting of collections a document may have; real configuration files stay far below.
inline constexpr int kMaxYamlDepth = 200;

// The first document of `text` as a node tree (an empty or comment-only text gives a null
// node). Fails with yaml-cpp's message on bad YAML, and with "document nested deeper than N
// levels" before parsing a hostile document that would exhaust the stack.
Result<YAML::Node> ParseYaml(std::string_view text);

// True when `text` nests flow or block collections deeper than `limit` levels, by a linear
// scan that errs towards counting too deep (it never parses).
bool YamlNestingExceeds(std::string_view text, int limit);

}  // namespace base
