// A value of any kind handed to a logger: a key/value item or a format argument.
#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/error.hpp"

namespace runtime {

// One loggable value: plain data (null, a boolean, a number, a string, a list or a map with
// string keys) or an error value. Built implicitly, so call sites write
// `logger.Info("starting", {"count", 3})` or `Errorf("Using %s", {endpoint})`.
class LogValue {
 public:
  using List = std::vector<LogValue>;
  // A map's entries in order of key.
  using Map = std::vector<std::pair<std::string, LogValue>>;
  // What the value holds: the index of its alternative.
  enum Kind { kNull, kBool, kInt, kUint, kFloat, kString, kList, kMap, kError };

  // The absent value (null).
  LogValue() = default;
  LogValue(std::nullptr_t) {}
  // An error value; an empty (success) error is the absent value.
  LogValue(base::Error error) {
    if (error) data_ = std::move(error);
  }
  // A string (kept apart from the numbers so that it never becomes a boolean).
  LogValue(const char* text) {
    if (text != nullptr) data_ = std::string(text);
  }
  LogValue(std::string text) : data_(std::move(text)) {}
  LogValue(std::string_view text) : data_(std::string(text)) {}
  // Booleans; integers as signed or unsigned 64-bit; floating-point numbers as double.
  template <typename T>
    requires std::is_arithmetic_v<T>
  LogValue(T value) {
    if constexpr (std::same_as<T, bool>) {
      data_ = value;
    } else if constexpr (std::floating_point<T>) {
      data_ = static_cast<double>(value);
    } else if constexpr (std::is_signed_v<T>) {
      data_ = static_cast<std::int64_t>(value);
    } else {
      data_ = static_cast<std::uint64_t>(value);
    }
  }
  template <typename T>
  LogValue(const std::vector<T>& items) : data_(List(items.begin(), items.end())) {}
  template <typename T>
  LogValue(const std::map<std::string, T>& entries) : data_(Map(entries.begin(), entries.end())) {}

  Kind GetKind() const { return static_cast<Kind>(data_.index()); }
  bool IsError() const { return GetKind() == kError; }
  bool IsString() const { return GetKind() == kString; }
  bool IsNull() const { return GetKind() == kNull; }

  // The value held; each only for its own kind.
  bool Bool() const { return std::get<kBool>(data_); }
  std::int64_t Int() const { return std::get<kInt>(data_); }
  std::uint64_t Uint() const { return std::get<kUint>(data_); }
  const std::string& String() const { return std::get<kString>(data_); }
  const List& Items() const { return std::get<kList>(data_); }
  const Map& Entries() const { return std::get<kMap>(data_); }
  const base::Error& Error() const { return std::get<kError>(data_); }
  // Any number as a double (0 for anything else).
  double Number() const;

  // The value in its default text form, as %v and %s print it: strings bare, numbers and
  // booleans as JSON writes them (shortest float digits, "NaN", "+Inf"), null as "<nil>", an
  // error as its message, lists as "[a b]", maps as "map[key:value ...]".
  std::string Text() const;

 private:
  std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, std::string, List, Map,
               base::Error>
      data_;
};

// A key/value list: key, value, key, value, ... (keys should be strings).
using KeyValues = std::vector<LogValue>;

// Format arguments for the printf-style operations.
using FormatArgs = std::vector<LogValue>;

}  // namespace runtime
