// Padding and trimming text with white space, counted in Unicode code points: the one pair of
// helpers that help text, usage listings, man pages, completions and tables share.
#pragma once

#include <string>
#include <string_view>

namespace base {

// `text` with spaces appended until it has `width` code points (a negative width counts by its
// magnitude, as the left-justifying format "%--Ns" does); a longer text is unchanged.
std::string Rpad(std::string_view text, int width);

// `text` without its trailing Unicode White_Space characters (space, tab, line breaks, NEL,
// no-break space, the other Unicode spaces, line and paragraph separators).
std::string TrimRightSpace(std::string_view text);

}  // namespace base
