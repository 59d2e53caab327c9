// printf-style formatting of log messages with LogValue arguments.
#pragma once

#include <string>
#include <string_view>

#include "runtime/log/log_value.hpp"

namespace runtime {

// `format` with its verbs replaced by `args` in order. Verbs: %s and %v (default text form, an
// error's message), %+v (the same), %d (an integer), %q (a double-quoted string with escapes),
// %t (a boolean), %f (a number with six decimals), %% (a percent sign). A verb that does not
// fit its argument prints "%!d(string=abc)"; a missing argument "%!d(MISSING)"; unused
// arguments are appended as "%!(EXTRA <value>, ...)". Never fails.
std::string LogSprintf(std::string_view format, const FormatArgs& args = {});

}  // namespace runtime
