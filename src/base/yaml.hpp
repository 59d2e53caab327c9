// The one place that calls yaml-cpp's parser: nesting bounded, exceptions turned into errors.
#pragma once

#include <yaml-cpp/yaml.h>

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace base {

// "document nested deeper than N levels", for kMaxYamlDepth (base/yaml_doc.hpp).
std::string NestedTooDeepMessage();

// The first document of `text` as a node tree (an empty or comment-only text gives a null
// node). Fails with yaml-cpp's message on bad YAML, and with NestedTooDeepMessage() when the
// document nests too deep for the parser's recursion guard. A tree it returns may still nest
// deeper than kMaxYamlDepth (or, through aliases, without end): walkers bound their depth.
Result<YAML::Node> ParseYaml(std::string_view text);

}  // namespace base
