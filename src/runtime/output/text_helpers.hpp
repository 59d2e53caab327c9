// String helpers of help text and of the table writer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/text_space.hpp"

namespace runtime {

// The padding and trimming helpers of help text, offered to help templates as "rpad" and
// "trimTrailingWhitespaces" (see base/text_space.hpp).
using base::Rpad;
using base::TrimRightSpace;

// Whether `text` starts with `prefix`, byte for byte; an empty prefix always matches.
bool BeginsWith(std::string_view text, std::string_view prefix);

// The number of terminal columns `text` takes: ANSI sequences ESC "[" n;n... ending in "m", "K"
// or "|" count zero, East Asian wide and fullwidth characters two, combining marks zero.
std::size_t DisplayWidth(std::string_view text);

}  // namespace runtime
