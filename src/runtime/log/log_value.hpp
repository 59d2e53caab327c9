// A value of any kind handed to a logger: a key/value item or a format argument.
#pragma once

#include <concepts>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.hpp"

namespace runtime {

// One loggable value: plain data (null, booleans, numbers, strings, lists, maps and records with
// a to_json) held as JSON, or an error value. Built implicitly, so call sites write
// `logger.Info("starting", {"count", 3})` or `Errorf("Using %s", {endpoint})`.
class LogValue {
 public:
  // The absent value (null).
  LogValue() = default;
  LogValue(std::nullptr_t) {}
  // An error value; an empty (success) error is the absent value.
  LogValue(base::Error error) : isError_(static_cast<bool>(error)), error_(std::move(error)) {}
  // A string (kept apart from the template so that it never becomes a boolean).
  LogValue(const char* text) : data_(text == nullptr ? nlohmann::json() : nlohmann::json(text)) {}
  // Any value nlohmann::json can be built from: numbers, strings, vectors, maps, records.
  template <typename T>
    requires(!std::same_as<std::remove_cvref_t<T>, LogValue> &&
             !std::same_as<std::remove_cvref_t<T>, base::Error> &&
             std::is_constructible_v<nlohmann::json, T>)
  LogValue(T&& value) : data_(std::forward<T>(value)) {}

  // True for an error value (a non-empty base::Error).
  bool IsError() const { return isError_; }
  // True for a JSON string.
  bool IsString() const { return !isError_ && data_.is_string(); }
  // True for the absent value.
  bool IsNull() const { return !isError_ && data_.is_null(); }
  // The error held (success when this is not an error value).
  const base::Error& Error() const { return error_; }
  // The data held (null for an error value).
  const nlohmann::json& Json() const { return data_; }

  // The value in its default text form, as %v and %s print it: strings bare, numbers and
  // booleans as JSON writes them (shortest float digits, "NaN", "+Inf"), null as "<nil>", an
  // error as its message, lists as "[a b]", maps and records as "map[key:value ...]".
  std::string Text() const;

 private:
  bool isError_ = false;
  base::Error error_;
  nlohmann::json data_;
};

// A key/value list: key, value, key, value, ... (keys should be strings).
using KeyValues = std::vector<LogValue>;

// Format arguments for the printf-style operations.
using FormatArgs = std::vector<LogValue>;

}  // namespace runtime
