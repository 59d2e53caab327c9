// The built-in flag value types and the parsers behind them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "cli/flag.hpp"

namespace cli {

// Integer text as programmers write it: optional sign, decimal, 0x/0o/0b prefixes, a leading 0
// for octal, "_" between digits with a prefix. Fails with `parsing "t": invalid syntax` or
// `parsing "t": value out of range` for values outside [min, max].
base::Result<std::int64_t> ParseInteger(std::string_view text, std::int64_t min, std::int64_t max);
// 1, t, T, TRUE, true, True and their false counterparts.
base::Result<bool> ParseBoolText(std::string_view text);

// Values writing into caller-owned storage.
std::shared_ptr<FlagValue> NewStringValue(std::string* target);
std::shared_ptr<FlagValue> NewBoolValue(bool* target);
std::shared_ptr<FlagValue> NewInt32Value(std::int32_t* target);

// Values owning their storage, initialised to `def`.
std::shared_ptr<FlagValue> NewOwnedStringValue(std::string def);
std::shared_ptr<FlagValue> NewOwnedBoolValue(bool def);
std::shared_ptr<FlagValue> NewOwnedInt32Value(std::int32_t def);

// The target of a boolean value made by the functions above; nullptr for another type.
const bool* BoolOf(const FlagValue& value);

}  // namespace cli
