/*
 * Sorts unquoted text into the kind of value a reader would see in it, by one of three rule sets.
 * ResolvePlainScalar picks the rule set; the Core12 path also computes the value, while the other
 * two give the kind alone. The Yaml11 path strips underscores and then relies on ParseYamlInt for
 * integers. IsSexagesimalNumber stands apart: no resolver here consults it, so callers must ask
 * separately. Nothing keeps state between calls.
 */
#include "base/yaml_plain_scalar.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>

namespace base {
namespace {

using Kind = PlainScalar::Kind;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isOctal(char c) { return c >= '0' && c <= '7'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// False for empty text, so a bare "+" or "0x" does not count as a number once its sign or prefix
// is cut off.
bool allOf(std::string_view s, bool (*pred)(char)) {
  return !s.empty() && std::all_of(s.begin(), s.end(), pred);
}

bool oneOf(std::string_view text, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), text) != words.end();
}

// Folds ASCII letters only, so the result does not depend on the locale.
bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(x) == lower(y);
  });
}

// [-+]? ( \. [0-9]+ | [0-9]+ ( \. [0-9]* )? ) ( [eE] [-+]? [0-9]+ )?, the float syntax of both
// versions.
bool isFloatSyntax(std::string_view s) {
  size_t i = 0;
  // Moves i past a run of digits and returns its length; 0 means a required digit is missing.
  auto digits = [&] {
    size_t start = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    return i - start;
  };
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (digits() == 0) return false;
  } else {
    if (digits() == 0) return false;
    if (i < s.size() && s[i] == '.') {
      ++i;
      // The count is ignored because digits after the point are optional here: "1." passes, while
      // "." failed above.
      digits();
    }
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == s.size();
}

// `digits` in `base` as a 64-bit integer, negated when `negative`; nullopt past its range.
std::optional<std::int64_t> parseInt(std::string_view digits, int base, bool negative) {
  std::uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // A negative number may reach one further, 9223372036854775808, the magnitude of the smallest
  // int64.
  if (magnitude > kMax + (negative ? 1 : 0)) return std::nullopt;
  // Negating while still unsigned avoids signed overflow for that smallest value.
  return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

PlainScalar resolveCore12(std::string_view text) {
  if (text.empty() || oneOf(text, {"~", "null", "Null", "NULL"})) return {.kind = Kind::Null};
  if (oneOf(text, {"true", "True", "TRUE"})) return {.kind = Kind::Bool, .boolean = true};
  if (oneOf(text, {"false", "False", "FALSE"})) return {.kind = Kind::Bool, .boolean = false};
  const bool negative = text[0] == '-';
  // Only decimals and the infinities may carry a sign. The 0o and 0x tests look at the whole text,
  // so "-0x1F" ends up a string.
  const std::string_view unsignedPart = negative || text[0] == '+' ? text.substr(1) : text;
  std::optional<std::int64_t> integer;
  if (allOf(unsignedPart, isDigit)) {
    // Leading zeros stay decimal in this schema: "010" is 10, whereas ParseYamlInt reads it as
    // octal 8.
    integer = parseInt(unsignedPart, 10, negative);
  } else if (text.starts_with("0o") && allOf(text.substr(2), isOctal)) {
    integer = parseInt(text.substr(2), 8, false);
  } else if (text.starts_with("0x") && allOf(text.substr(2), isHex)) {
    integer = parseInt(text.substr(2), 16, false);
  }
  // On overflow the tests go on: a long decimal matches the float syntax below, but an oversized
  // hex or octal number matches nothing and stays a string.
  if (integer) return {.kind = Kind::Int, .integer = *integer};
  if (oneOf(unsignedPart, {".inf", ".Inf", ".INF"})) {
    const double inf = std::numeric_limits<double>::infinity();
    return {.kind = Kind::Float, .number = negative ? -inf : inf};
  }
  if (oneOf(text, {".nan", ".NaN", ".NAN"})) {
    return {.kind = Kind::Float, .number = std::numeric_limits<double>::quiet_NaN()};
  }
  // Decimal integers too large for 64 bits come here and are kept as floats.
  if (isFloatSyntax(text)) {
    // The copy supplies the terminating NUL that strtod needs and a string_view does not promise.
    return {.kind = Kind::Float, .number = std::strtod(std::string(text).c_str(), nullptr)};
  }
  return {};
}

// The timestamp forms a YAML 1.1 reader accepts: 2006-1-2, optionally followed by
// "T15:4:5[.frac]Z07:00" (T or t) or " 15:4:5[.frac]".
bool isTimestamp(std::string_view s) {
  size_t i = 0;
  // Whether a number of 1 to `maxDigits` digits in [lo, hi] starts at s[i]; moves i past it.
  auto number = [&s, &i](int maxDigits, int lo, int hi) {
    // Reading stops at maxDigits, so a surplus digit is left for the caller's next check to
    // reject, as in "2006-123-1".
    int v = 0, n = 0;
    while (i < s.size() && isDigit(s[i]) && n < maxDigits) v = v * 10 + (s[i++] - '0'), ++n;
    return n > 0 && v >= lo && v <= hi;
  };
  while (i < s.size() && isDigit(s[i])) ++i;
  // i started at 0, so it is also the digit count: the year takes exactly four.
  if (i != 4 || i == s.size() || s[i] != '-') return false;
  ++i;
  if (!number(2, 1, 12) || i >= s.size() || s[i] != '-') return false;
  ++i;
  // The day is not checked against the month, so "2006-2-31" passes.
  if (!number(2, 1, 31)) return false;
  if (i == s.size()) return true;
  const char sep = s[i++];
  if (sep != 'T' && sep != 't' && sep != ' ') return false;
  if (!number(2, 0, 23) || i >= s.size() || s[i++] != ':') return false;
  if (!number(2, 0, 59) || i >= s.size() || s[i++] != ':') return false;
  if (!number(2, 0, 59)) return false;
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (i >= s.size() || !isDigit(s[i])) return false;
    while (i < s.size() && isDigit(s[i])) ++i;
  }
  // The form with a space takes no zone, while the T form requires one: "2006-1-2T15:4:5" is no
  // timestamp.
  if (sep == ' ') return i == s.size();
  if (i < s.size() && s[i] == 'Z') return i + 1 == s.size();
  if (i >= s.size() || (s[i] != '+' && s[i] != '-')) return false;
  ++i;
  if (!number(2, 0, 23) || i >= s.size() || s[i++] != ':') return false;
  return number(2, 0, 59) && i == s.size();
}

Kind resolveYaml11(std::string_view s) {
  if (s.empty() || oneOf(s, {"~", "null", "Null", "NULL"})) return Kind::Null;
  if (oneOf(s,
            {"y",    "Y",    "yes",   "Yes",   "YES",   "n",  "N",  "no", "No",  "NO",  "true",
             "True", "TRUE", "false", "False", "FALSE", "on", "On", "ON", "off", "Off", "OFF"})) {
    return Kind::Bool;
  }
  if (oneOf(s, {".nan", ".NaN", ".NAN", ".inf", ".Inf", ".INF", "+.inf", "+.Inf", "+.INF", "-.inf",
                "-.Inf", "-.INF"})) {
    return Kind::Float;
  }
  if (s == "<<") return Kind::Merge;
  const char c = s[0];
  // Tested before underscores are removed, so ".5_0" is a string although "0.5_0" is a float.
  if (c == '.') return isFloatSyntax(s) ? Kind::Float : Kind::String;
  if (!isDigit(c) && c != '+' && c != '-') return Kind::String;
  if (isTimestamp(s)) return Kind::Timestamp;
  std::string plain(s);
  std::erase(plain, '_');
  // A number that does not fit (an integer beyond 64 bits that is no decimal float, a float
  // beyond the double range) is a string to the reader.
  if (ParseYamlInt(plain)) return Kind::Int;
  // Digits that fail as octal can still be a float: "09" is refused by ParseYamlInt and accepted
  // here.
  if (!isFloatSyntax(plain)) return Kind::String;
  // strtod gives infinity for "1e999", which therefore counts as a string.
  return std::isfinite(std::strtod(plain.c_str(), nullptr)) ? Kind::Float : Kind::String;
}

bool anyVersionNonString(std::string_view text) {
  static constexpr std::string_view kWords[] = {
      "~", "null", "true", "false", "yes", "no", "on", "off",
      "y", "n",    ".inf", ".nan",  "<<",  "=",  "-",  "+.inf",
  };
  if (text.empty()) return true;
  if (std::ranges::any_of(kWords, [&](std::string_view w) { return equalsIgnoreCase(text, w); })) {
    return true;
  }
  const char first = text.front();
  // One leading digit is enough, so "3 apples" is reported as Other too.
  if (isDigit(first)) return true;
  const bool signOrPoint = first == '+' || first == '-' || first == '.';
  // Covers "-.inf", which the word list lacks; "-a" remains a string.
  return signOrPoint && text.size() > 1 && (isDigit(text[1]) || text[1] == '.');
}

}  // namespace

PlainScalar ResolvePlainScalar(std::string_view text, YamlSchema schema) {
  switch (schema) {
    case YamlSchema::Core12: return resolveCore12(text);
    case YamlSchema::Yaml11: return {.kind = resolveYaml11(text)};
    case YamlSchema::AnyVersion:
      return {.kind = anyVersionNonString(text) ? Kind::Other : Kind::String};
  }
  return {};
}

std::optional<YamlInt> ParseYamlInt(std::string_view s) {
  YamlInt out;
  out.negative = s.starts_with('-');
  // Only one sign is removed. from_chars accepts none for an unsigned type, so "--5" is refused.
  if (out.negative || s.starts_with('+')) s.remove_prefix(1);
  int radix = 10;
  // Needs a character after the prefix; a bare "0x" falls to the octal branch, where the "x" stops
  // the parse and it is refused.
  if (s.size() > 2 && s[0] == '0' && std::string_view("xXoObB").find(s[1]) != s.npos) {
    radix = s[1] == 'x' || s[1] == 'X' ? 16 : s[1] == 'b' || s[1] == 'B' ? 2 : 8;
    s.remove_prefix(2);
  } else if (s.size() > 1 && s[0] == '0') {
    // "017" gives 15, and a lone "0" stays decimal.
    radix = 8;
  }
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out.magnitude, radix);
  // The whole text must be consumed, so underscores have to be removed beforehand, as
  // resolveYaml11 does.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  constexpr auto kMaxSigned = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // Without a minus the full unsigned range is allowed, up to 18446744073709551615; with one, the
  // limit is the int64 minimum.
  if (out.negative && out.magnitude > kMaxSigned + 1) return std::nullopt;
  return out;
}

bool IsSexagesimalNumber(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  if (i >= s.size() || !isDigit(s[i])) return false;
  while (i < s.size() && (isDigit(s[i]) || s[i] == '_')) ++i;
  int groups = 0;
  while (i < s.size() && s[i] == ':') {
    ++i;
    const size_t start = i;
    // Two digits are taken only up to 59. In "1:75" just the 7 is consumed, and the leftover 5
    // makes the final check fail.
    if (i + 1 < s.size() && s[i] >= '0' && s[i] <= '5' && isDigit(s[i + 1])) {
      i += 2;
    } else if (i < s.size() && isDigit(s[i])) {
      ++i;
    }
    if (i == start) return false;
    ++groups;
  }
  // Without a colon group this is an ordinary number, such as "120", and not sexagesimal.
  if (groups == 0) return false;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && (isDigit(s[i]) || s[i] == '_')) ++i;
  }
  return i == s.size();
}

}  // namespace base
