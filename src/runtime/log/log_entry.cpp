#include "runtime/log/log_entry.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>
#include <vector>

#include "base/json_writer.hpp"
#include "runtime/log/log_format.hpp"

namespace runtime::logentry {

namespace {

// Log values on one line, strings safe to embed anywhere; \b and \f as \u escapes, as the
// family's log lines have them.
constexpr base::JsonWriterOptions kLogJson{.indent = 0,
                                           .strings = {.letterEscapes = false, .escapeHtml = true}};

// Shortest round-trip digits; plain decimal between 1e-6 and 1e21, exponent form outside
// ("1e-7", "1e+21").
void appendJsonFloat(std::string& out, double value) {
  char buffer[64];
  const double magnitude = std::fabs(value);
  const bool exponent = magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21);
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value,
                    exponent ? std::chars_format::scientific : std::chars_format::fixed);
  std::string text(buffer, ec == std::errc() ? end : buffer);
  // "e-07" -> "e-7": a two-digit exponent carries no leading zero.
  const auto e = text.find('e');
  if (e != std::string::npos && text.size() - e == 4 && text[e + 2] == '0') {
    text.erase(e + 2, 1);
  }
  out += text;
}

// Writes `json`; fails with the reason when a number has no JSON form.
base::Error writeJson(base::JsonWriter& out, const nlohmann::json& json) {
  switch (json.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded: out.Null(); return {};
    case nlohmann::json::value_t::boolean: out.Bool(json.get<bool>()); return {};
    case nlohmann::json::value_t::number_integer: out.Int(json.get<std::int64_t>()); return {};
    case nlohmann::json::value_t::number_unsigned: out.Uint(json.get<std::uint64_t>()); return {};
    case nlohmann::json::value_t::number_float: {
      const double value = json.get<double>();
      if (!std::isfinite(value)) {
        return base::Error("json: unsupported value: " + LogValue(value).Text());
      }
      std::string number;
      appendJsonFloat(number, value);
      out.Number(number);
      return {};
    }
    case nlohmann::json::value_t::string: out.String(json.get_ref<const std::string&>()); return {};
    case nlohmann::json::value_t::array:
      out.BeginArray();
      for (const auto& item : json) {
        if (auto err = writeJson(out, item)) return err;
      }
      out.EndArray();
      return {};
    case nlohmann::json::value_t::object:
      // nlohmann keeps object keys sorted.
      out.BeginObject();
      for (const auto& [key, item] : json.items()) {
        out.Key(key);
        if (auto err = writeJson(out, item)) return err;
      }
      out.EndObject();
      return {};
    case nlohmann::json::value_t::binary: return base::Error("json: unsupported type: binary");
  }
  return base::Error("json: unsupported type");
}

}  // namespace

base::Result<std::string> pretty(const LogValue& value) {
  std::string out;
  base::JsonWriter json(out, kLogJson);
  if (value.IsError()) {
    json.String(value.Error().Message());
    return out;
  }
  if (auto err = writeJson(json, value.Json())) {
    return base::Fail(LogSprintf("Failed to marshal %s", {value}) + ": " + err.Message());
  }
  return out;
}

base::Result<std::string> flatten(std::string_view prefix, const KeyValues& items) {
  if (items.size() % 2 != 0) return base::Fail("log entry cannot have odd number off keyAndValues");

  std::string message;
  const LogValue* error = nullptr;
  // Keys in order of first appearance with their latest value.
  std::vector<std::pair<std::string, const LogValue*>> fields;
  for (std::size_t i = 0; i < items.size(); i += 2) {
    const LogValue& key = items[i];
    const LogValue& value = items[i + 1];
    if (!key.IsString()) return base::Fail(LogSprintf("WARNING: key is not a string: %s", {key}));
    const auto& name = key.Json().get_ref<const std::string&>();
    if (name == "msg") {
      if (!value.IsString()) {
        return base::Fail(LogSprintf("WARNING: the msg value is not of type string: %s", {value}));
      }
      message = value.Json().get_ref<const std::string&>();
    } else if (name == "error") {
      if (!value.IsError()) {
        return base::Fail(LogSprintf("WARNING: the error value is not of type error: %s", {value}));
      }
      error = &value;
    } else {
      auto it = std::find_if(fields.begin(), fields.end(),
                             [&](const auto& field) { return field.first == name; });
      if (it == fields.end()) {
        fields.emplace_back(name, &value);
      } else {
        it->second = &value;
      }
    }
  }

  std::string text;
  if (!prefix.empty()) text.append("[").append(prefix).append("] ");
  text += message;
  if (error != nullptr) {
    if (!message.empty()) text += ": ";
    text += error->Error().Message();
  }
  for (const auto& [name, value] : fields) {
    auto json = pretty(*value);
    if (!json) return base::Fail(json.error());
    text.append(" ").append(name).append("=").append(*json);
  }
  if (text.empty() || text.back() != '\n') text += '\n';
  return text;
}

}  // namespace runtime::logentry
