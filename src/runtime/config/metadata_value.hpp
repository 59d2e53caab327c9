// A free-form metadata value that keeps the kind it had in the YAML document.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace runtime {

// One value of a context's additional metadata: null, boolean, integer, float, string, list or
// map, as the YAML document wrote it. A plain `true` is a boolean; a quoted "true" is a string.
class MetadataValue {
 public:
  enum class Kind { kNull, kBool, kInt, kFloat, kString, kList, kMap };
  using List = std::vector<MetadataValue>;
  using Map = std::map<std::string, MetadataValue>;

  // The null value.
  MetadataValue() = default;
  explicit MetadataValue(bool value) : value_(value) {}
  explicit MetadataValue(std::int64_t value) : value_(value) {}
  explicit MetadataValue(double value) : value_(value) {}
  explicit MetadataValue(std::string value) : value_(std::move(value)) {}
  explicit MetadataValue(const char* value) : value_(std::string(value)) {}
  explicit MetadataValue(List value) : value_(std::move(value)) {}
  explicit MetadataValue(Map value) : value_(std::move(value)) {}

  // The kind of value held.
  Kind GetKind() const { return static_cast<Kind>(value_.index()); }

  // The boolean, or nullopt when the value is of another kind (the string "true" included).
  std::optional<bool> AsBool() const;
  // The integer, or nullopt when the value is of another kind.
  std::optional<std::int64_t> AsInt() const;
  // The float, or nullopt when the value is of another kind (integers included).
  std::optional<double> AsFloat() const;
  // The string, or nullptr when the value is of another kind.
  const std::string* AsString() const;
  // The list, or nullptr when the value is of another kind.
  const List* AsList() const;
  // The map, or nullptr when the value is of another kind.
  const Map* AsMap() const;

  bool operator==(const MetadataValue&) const = default;

 private:
  std::variant<std::monostate, bool, std::int64_t, double, std::string, List, Map> value_;
};

}  // namespace runtime
