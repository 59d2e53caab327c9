#include "base/timestamp.hpp"

#include <cstdio>
#include <optional>

namespace base {
namespace {

// The number of exactly `count` digits at `pos`, which moves past them; nullopt when any is
// missing.
std::optional<int> digits(std::string_view text, size_t& pos, size_t count) {
  if (pos + count > text.size()) return std::nullopt;
  int out = 0;
  for (size_t i = 0; i < count; ++i) {
    char c = text[pos + i];
    if (c < '0' || c > '9') return std::nullopt;
    out = out * 10 + (c - '0');
  }
  pos += count;
  return out;
}

// Moves past one of `chars` at `pos`; false when another character (or none) is there.
bool expect(std::string_view text, size_t& pos, std::string_view chars) {
  if (pos >= text.size() || chars.find(text[pos]) == std::string_view::npos) return false;
  ++pos;
  return true;
}

}  // namespace

Result<Timestamp> ParseRfc3339(std::string_view text) {
  auto bad = [&] {
    return Fail("parsing time \"" + std::string(text) + "\": not an RFC 3339 date-time");
  };
  // "YYYY-MM-DDThh:mm:ss": each field's width and the separator that follows it.
  static constexpr struct {
    size_t width;
    std::string_view separator;
  } kLayout[] = {{4, "-"}, {2, "-"}, {2, "Tt"}, {2, ":"}, {2, ":"}, {2, ""}};
  int fields[6] = {};
  size_t pos = 0;
  for (size_t i = 0; i < 6; ++i) {
    auto value = digits(text, pos, kLayout[i].width);
    if (!value || (!kLayout[i].separator.empty() && !expect(text, pos, kLayout[i].separator)))
      return bad();
    fields[i] = *value;
  }
  const auto [year, month, day, hour, minute, second] = fields;
  std::int32_t nanos = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    size_t start = pos;
    std::int32_t scale = 100'000'000;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      nanos += (text[pos] - '0') * scale;  // digits past the ninth are dropped (scale 0)
      scale /= 10;
      ++pos;
    }
    if (pos == start) return bad();
  }
  int offsetSeconds = 0;
  if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) {
    ++pos;
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    int sign = text[pos] == '-' ? -1 : 1;
    ++pos;
    auto oh = digits(text, pos, 2);
    std::optional<int> om;
    if (!oh || !expect(text, pos, ":") || !(om = digits(text, pos, 2)) || *oh > 23 || *om > 59) {
      return bad();
    }
    offsetSeconds = sign * (*oh * 3600 + *om * 60);
  } else {
    return bad();
  }
  if (pos != text.size()) return bad();
  std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(month),
                                   std::chrono::day(day)};
  // A leap second (":60") is accepted by RFC 3339 but has no place on this time scale.
  if (!date.ok() || hour > 23 || minute > 59 || second > 59) {
    return Fail("parsing time \"" + std::string(text) + "\": date or time out of range");
  }
  Timestamp out;
  out.seconds = std::chrono::sys_days(date) + std::chrono::hours(hour) +
                std::chrono::minutes(minute) + std::chrono::seconds(second) -
                std::chrono::seconds(offsetSeconds);
  out.nanos = nanos;
  // The zone offset may carry a stamp of the first or last day past the four-digit years; such
  // a time has no RFC 3339 form in UTC, so it could not be written back.
  using std::chrono::sys_days;
  constexpr auto first = sys_days(std::chrono::year(0) / 1 / 1);
  constexpr auto end = sys_days(std::chrono::year(10000) / 1 / 1);
  if (out.seconds < first || out.seconds >= end) {
    return Fail("parsing time \"" + std::string(text) + "\": date or time out of range");
  }
  return out;
}

std::string FormatRfc3339(const Timestamp& time) {
  auto days = std::chrono::floor<std::chrono::days>(time.seconds);
  std::chrono::year_month_day date{days};
  std::chrono::hh_mm_ss<std::chrono::seconds> clock{time.seconds - days};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  std::string out = buf;
  if (time.nanos != 0) {
    std::snprintf(buf, sizeof buf, ".%09d", static_cast<int>(time.nanos));
    std::string frac = buf;
    while (frac.back() == '0') frac.pop_back();
    out += frac;
  }
  return out + "Z";
}

}  // namespace base
