// String helpers of help text and of the table writer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace runtime {

// `text` with spaces appended until it has `width` code points (a negative width counts by its
// magnitude, as the left-justifying format "%--Ns" does); a longer text is unchanged.
std::string Rpad(std::string_view text, int width);

// `text` without its trailing Unicode White_Space characters (space, tab, line breaks, NEL,
// no-break space, the other Unicode spaces, line and paragraph separators).
std::string TrimRightSpace(std::string_view text);

// Whether `text` starts with `prefix`, byte for byte; an empty prefix always matches.
bool BeginsWith(std::string_view text, std::string_view prefix);

// The number of terminal columns `text` takes: ANSI sequences ESC "[" n;n... ending in "m", "K"
// or "|" count zero, East Asian wide and fullwidth characters two, combining marks zero.
std::size_t DisplayWidth(std::string_view text);

}  // namespace runtime
