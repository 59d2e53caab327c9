// How the configuration codecs read plain YAML scalars.
#pragma once

#include <string>
#include <string_view>

#include "runtime/config/metadata_value.hpp"

namespace runtime::internal {

// The value a plain (unquoted, untagged) YAML scalar stands for under the YAML 1.2 core schema:
// null, boolean, integer, float, or else the string itself.
MetadataValue resolvePlainScalar(std::string_view text);

}  // namespace runtime::internal
