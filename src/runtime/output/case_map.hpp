// Upper- and lower-casing of UTF-8 text by the simple (one code point to one) Unicode mapping.
#pragma once

#include <string>
#include <string_view>

namespace runtime {

// `text` with every letter upper-cased; bytes that are not UTF-8 stay as they are.
std::string ToUpper(std::string_view text);

// `text` with every letter lower-cased; bytes that are not UTF-8 stay as they are.
std::string ToLower(std::string_view text);

}  // namespace runtime
