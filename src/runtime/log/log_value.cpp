#include "runtime/log/log_value.hpp"

#include <charconv>
#include <cmath>

namespace runtime {

namespace {

// Shortest text that reads back as the same number, "NaN" and "+Inf"/"-Inf" for the rest.
std::string floatText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (ec != std::errc()) return "?";
  return std::string(buffer, end);
}

// The default text form of plain data: scalars bare, lists as "[a b]", maps as "map[k:v]".
std::string jsonText(const nlohmann::json& data) {
  switch (data.type()) {
    case nlohmann::json::value_t::null: return "<nil>";
    case nlohmann::json::value_t::string: return data.get_ref<const std::string&>();
    case nlohmann::json::value_t::boolean: return data.get<bool>() ? "true" : "false";
    case nlohmann::json::value_t::number_integer: return std::to_string(data.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned: return std::to_string(data.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float: return floatText(data.get<double>());
    case nlohmann::json::value_t::array: {
      std::string text = "[";
      for (std::size_t i = 0; i < data.size(); ++i) {
        if (i > 0) text += ' ';
        text += jsonText(data[i]);
      }
      return text + "]";
    }
    case nlohmann::json::value_t::object: {
      std::string text = "map[";
      bool first = true;
      for (const auto& [key, item] : data.items()) {
        if (!first) text += ' ';
        first = false;
        text += key + ":" + jsonText(item);
      }
      return text + "]";
    }
    default: return "?";
  }
}

}  // namespace

std::string LogValue::Text() const { return isError_ ? error_.Message() : jsonText(data_); }

}  // namespace runtime
