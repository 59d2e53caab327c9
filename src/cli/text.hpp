// Small text helpers shared by the framework's files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/text_escape.hpp"
#include "base/text_space.hpp"

namespace cli {

// `text` in double quotes with \" \\ and control characters escaped (\n, \t, \x01, ...).
using base::Quote;
// `text` padded with spaces to `width` code points; `text` without trailing white space.
using base::Rpad;
using base::TrimRightSpace;
// Case-insensitive (ASCII) edit distance.
int EditDistance(std::string_view a, std::string_view b);

}  // namespace cli
