/*
 * Reads the held variant without converting between kinds: booleans and numbers are copied out,
 * while strings, lists and maps are lent as pointers into the value.
 */
#include "runtime/config/metadata_value.hpp"

namespace runtime {

std::optional<bool> MetadataValue::AsBool() const {
  if (const auto* v = std::get_if<bool>(&value_)) return *v;
  return std::nullopt;
}

std::optional<std::int64_t> MetadataValue::AsInt() const {
  if (const auto* v = std::get_if<std::int64_t>(&value_)) return *v;
  return std::nullopt;
}

std::optional<double> MetadataValue::AsFloat() const {
  if (const auto* v = std::get_if<double>(&value_)) return *v;
  return std::nullopt;
}

// The pointer must not be used once this value is destroyed or given another kind.
const std::string* MetadataValue::AsString() const { return std::get_if<std::string>(&value_); }

const MetadataValue::List* MetadataValue::AsList() const { return std::get_if<List>(&value_); }

const MetadataValue::Map* MetadataValue::AsMap() const { return std::get_if<Map>(&value_); }

}  // namespace runtime
