// The styling decision with its inputs made explicit, so each rule can be checked alone.
#pragma once

#include <functional>
#include <string>

namespace runtime {

// Whether styling is allowed given the environment (`getenv` returns "" for an unset
// variable) and whether standard output is a terminal; IsTTYEnabled's rules in order.
bool DecideStyling(const std::function<std::string(const char*)>& getenv, bool stdoutIsTerminal);

}  // namespace runtime
