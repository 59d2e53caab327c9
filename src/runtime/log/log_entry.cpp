/*
 * Turns a flat key/value list into one log text, with ordinary values written as JSON. flatten
 * first sorts the items: it sets the "msg" and "error" values aside and gathers the other keys,
 * then assembles the text, passing each gathered value through pretty. pretty walks the value with
 * writeJson, which recurses into lists and maps and sends floats through appendJsonFloat. A
 * failure at any depth travels back as an error result, so the caller gets either the whole text
 * or a reason.
 */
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
  // Zero is kept out of the exponent form although it is below 1e-6, so it prints as plain "0".
  const bool exponent = magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21);
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value,
                    exponent ? std::chars_format::scientific : std::chars_format::fixed);
  std::string text(buffer, ec == std::errc() ? end : buffer);
  // "e-07" -> "e-7": a two-digit exponent carries no leading zero.
  const auto e = text.find('e');
  // Four characters from the "e" on means a sign and two digits: "1e-07" becomes "1e-7", while
  // "1e+21" and "1e-300" stay as they are.
  if (e != std::string::npos && text.size() - e == 4 && text[e + 2] == '0') {
    text.erase(e + 2, 1);
  }
  out += text;
}

// Writes `value`; fails with the reason when a number has no JSON form.
base::Error writeJson(base::JsonWriter& out, const LogValue& value) {
  switch (value.GetKind()) {
    case LogValue::kNull: out.Null(); return {};
    case LogValue::kBool: out.Bool(value.Bool()); return {};
    case LogValue::kInt: out.Int(value.Int()); return {};
    case LogValue::kUint: out.Uint(value.Uint()); return {};
    case LogValue::kFloat: {
      const double number = value.Number();
      // to_chars would spell these "nan" or "inf", which JSON has no form for, so they are refused
      // before any digits are made.
      if (!std::isfinite(number)) return base::Error("json: unsupported value: " + value.Text());
      std::string text;
      appendJsonFloat(text, number);
      out.Number(text);
      return {};
    }
    case LogValue::kString: out.String(value.String()); return {};
    case LogValue::kList:
      out.BeginArray();
      for (const LogValue& item : value.Items()) {
        // Returning here leaves the array open in the output; pretty then discards the partial
        // text along with the writer.
        if (auto err = writeJson(out, item)) return err;
      }
      out.EndArray();
      return {};
    case LogValue::kMap:
      out.BeginObject();
      for (const auto& [key, item] : value.Entries()) {
        out.Key(key);
        if (auto err = writeJson(out, item)) return err;
      }
      out.EndObject();
      return {};
    case LogValue::kError: out.String(value.Error().Message()); return {};
  }
  // Each kind returns inside the switch, so this is reached only for an index that matches none of
  // them.
  return base::Error("json: unsupported type");
}

}  // namespace

base::Result<std::string> pretty(const LogValue& value) {
  std::string out;
  base::JsonWriter json(out, kLogJson);
  // A NaN gives "Failed to marshal NaN: json: unsupported value: NaN".
  if (auto err = writeJson(json, value)) {
    return base::Fail(LogSprintf("Failed to marshal %s", {value}) + ": " + err.Message());
  }
  return out;
}

base::Result<std::string> flatten(std::string_view prefix, const KeyValues& items) {
  // The loop below reads items[i + 1] without a check of its own and relies on this one.
  if (items.size() % 2 != 0) return base::Fail("log entry cannot have odd number off keyAndValues");

  std::string message;
  // Points into `items`, as do the values in `fields`, so `items` must stay unchanged until the
  // text is built.
  const LogValue* error = nullptr;
  // Keys in order of first appearance with their latest value.
  std::vector<std::pair<std::string, const LogValue*>> fields;
  for (std::size_t i = 0; i < items.size(); i += 2) {
    const LogValue& key = items[i];
    const LogValue& value = items[i + 1];
    if (!key.IsString()) return base::Fail(LogSprintf("WARNING: key is not a string: %s", {key}));
    const auto& name = key.String();
    // The last "msg" wins, and likewise the last "error", but each one is type-checked, so a bad
    // early one fails the call even when a good one follows.
    if (name == "msg") {
      if (!value.IsString()) {
        return base::Fail(LogSprintf("WARNING: the msg value is not of type string: %s", {value}));
      }
      message = value.String();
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
        // Only the value changes and the key keeps its place: a=1, b=2, a=3 comes out as " a=3
        // b=2".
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
    // One value without a JSON form fails the whole entry; the text built so far is dropped.
    if (!json) return base::Fail(json.error());
    text.append(" ").append(name).append("=").append(*json);
  }
  // A message that already ends in a newline gets no second one, provided no fields follow it.
  if (text.empty() || text.back() != '\n') text += '\n';
  return text;
}

}  // namespace runtime::logentry
