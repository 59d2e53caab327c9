// A point in time read from and written as RFC 3339 text.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace base {

// A point in time to the nanosecond (UTC), covering the years 0000 to 9999 of RFC 3339. The
// seconds count is 64 bits wide, so every such year fits (a clock of nanoseconds would not).
struct Timestamp {
  std::chrono::sys_seconds seconds = {};  // whole seconds since 1970-01-01T00:00:00Z
  std::int32_t nanos = 0;                 // 0 to 999'999'999

  auto operator<=>(const Timestamp&) const = default;
};

// The point in time written in `text` ("2025-03-07T14:05:09.5+01:00", "...Z", "t"/"z" accepted).
// Fails with a message naming the text when it is not RFC 3339 or names no real date and time.
Result<Timestamp> ParseRfc3339(std::string_view text);

// `time` as RFC 3339 text in UTC: "2025-03-07T13:05:09Z", with the fraction of a second when it
// is not zero (trailing zeros dropped).
std::string FormatRfc3339(const Timestamp& time);

}  // namespace base
