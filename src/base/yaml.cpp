#include "base/yaml.hpp"

// yaml-cpp's parser bounds its own recursion (a few hundred levels, far below what the stack
// holds) and throws DeepRecursion past it; without that guard a hostile document could exhaust
// the stack, so the build must fail on a yaml-cpp that lacks it.
#include <yaml-cpp/depthguard.h>

#include <string>

#include "base/yaml_doc.hpp"

namespace base {

std::string NestedTooDeepMessage() {
  return "document nested deeper than " + std::to_string(kMaxYamlDepth) + " levels";
}

Result<YAML::Node> ParseYaml(std::string_view text) {
  try {
    return YAML::Load(std::string(text));
  } catch (const YAML::DeepRecursion&) {
    return Fail(NestedTooDeepMessage());
  } catch (const std::exception& e) {  // yaml-cpp's own exceptions among them
    return Fail(e.what());
  }
}

}  // namespace base
