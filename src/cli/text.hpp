// Small text helpers shared by the framework's files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/text_escape.hpp"

namespace cli {

// `text` in double quotes with \" \\ and control characters escaped (\n, \t, \x01, ...).
using base::Quote;
// `text` without trailing white space (blank, tab, newline, CR, VT, FF).
std::string TrimRightSpace(std::string_view text);
// `text` followed by blanks up to `width` bytes; never cut.
std::string PadRight(std::string_view text, int width);
// Case-insensitive (ASCII) edit distance.
int EditDistance(std::string_view a, std::string_view b);

}  // namespace cli
