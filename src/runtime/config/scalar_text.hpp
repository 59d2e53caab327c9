// Text helpers shared by the configuration codecs and messages.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "runtime/config/metadata_value.hpp"

namespace runtime::internal {

// `text` in double quotes with backslash escapes for quotes, backslashes and control bytes.
std::string quote(std::string_view text);

// The value a plain (unquoted, untagged) YAML scalar stands for under the YAML 1.2 core schema:
// null, boolean, integer, float, or else the string itself.
MetadataValue resolvePlainScalar(std::string_view text);

// Standard base64 with padding, and its inverse (nullopt on malformed input; white space is
// skipped).
std::string base64Encode(std::string_view bytes);
std::optional<std::string> base64Decode(std::string_view text);

// Offset of the first byte that is not part of well-formed UTF-8, or nullopt when all are.
std::optional<size_t> firstInvalidUtf8(std::string_view text);

} // namespace runtime::internal
