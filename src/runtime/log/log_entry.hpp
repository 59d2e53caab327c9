// Rendering of one log entry's text from a name prefix and a key/value item list.
#pragma once

#include <string>
#include <string_view>

#include "base/error.hpp"
#include "runtime/log/log_value.hpp"

namespace runtime::logentry {

// The entry text: "[prefix] " when named, the "msg" item, ": " and the "error" item's message
// when there is one, then " key=<JSON value>" for every other key in order of first appearance
// (a later value replaces an earlier one), ending in one newline. Fails on an odd item count,
// a non-string key, a "msg" that is not a string, an "error" that is not an error value, or a
// value with no JSON form.
base::Result<std::string> flatten(std::string_view prefix, const KeyValues& items);

// `value` as compact JSON ("<", ">", "&" escaped as \u003c, \u003e, \u0026; map keys sorted;
// an error value as its message in quotes). Fails with "Failed to marshal <value>: <reason>"
// for numbers with no JSON form (NaN, infinities).
base::Result<std::string> pretty(const LogValue& value);

}  // namespace runtime::logentry
