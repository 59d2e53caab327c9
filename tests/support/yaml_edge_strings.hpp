// Strings at the edges of YAML's plain scalars, for tests that write them and read them back.
#pragma once

#include <string>
#include <vector>

namespace support {

// Valid UTF-8 strings a writer must not leave plain (or must fold, escape or quote with care):
// indicators at either end, ": " and " #" inside, words and numbers that a YAML 1.1 or 1.2
// reader resolves to another type, the empty string, line breaks, control and non-ASCII
// characters, document markers; and some that plain text carries as it is. Distinct, none
// longer than a few hundred bytes.
const std::vector<std::string>& YamlEdgeStrings();

}  // namespace support
