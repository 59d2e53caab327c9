// Comparing the fast YAML reader's tree with the one yaml-cpp builds.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/yaml_doc.hpp"

namespace support {

// A canonical text form of a tree: kinds, plain/quoted and texts.
std::string DumpYamlTree(const base::YamlRef& n);

// Whether `node` reads back as the string `want`: a scalar with that text which, when plain,
// neither a YAML 1.1 nor a YAML 1.2 reader takes for another type.
testing::AssertionResult ReadsAsString(const base::YamlRef& node, const std::string& want);

// Expects the fast path to take `text` and to build the tree yaml-cpp builds.
void ExpectSameYamlTree(const std::string& text);

}  // namespace support
