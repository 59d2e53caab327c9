// Double-quoted strings with escapes, the "%q" form of the family's messages.
#pragma once

#include <string>
#include <string_view>

namespace runtime {

// `text` in double quotes with `"`, `\` and control characters escaped (\n, \t, \xNN, ...) and
// bytes that are not valid UTF-8 written as \xNN; valid non-ASCII characters are kept.
std::string quote(std::string_view text);

}  // namespace runtime
