/*
 * Converts a LogValue to a double or to readable text, choosing by the kind it holds. Text
 * recurses through lists and maps and leaves floats to floatText.
 */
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
  // Without a format argument to_chars picks the shorter of plain and exponent notation, so
  // 100000.0 becomes "1e+05".
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (ec != std::errc()) return "?";
  return std::string(buffer, end);
}

}  // namespace

double LogValue::Number() const {
  switch (GetKind()) {
    case kInt: return static_cast<double>(Int());
    case kUint: return static_cast<double>(Uint());
    // Indexing by kind relies on the enum listing the kinds in the same order as the variant's
    // alternatives.
    case kFloat: return std::get<kFloat>(data_);
    default: return 0;
  }
}

std::string LogValue::Text() const {
  switch (GetKind()) {
    case kNull: return "<nil>";
    case kBool: return Bool() ? "true" : "false";
    case kInt: return std::to_string(Int());
    case kUint: return std::to_string(Uint());
    case kFloat: return floatText(Number());
    case kString: return String();
    case kList: {
      std::string text = "[";
      // Comparing addresses finds the first element, which gets no space before it; an empty list
      // gives "[]".
      for (const LogValue& item : Items())
        text += (&item == Items().data() ? "" : " ") + item.Text();
      return text + "]";
    }
    case kMap: {
      std::string text = "map[";
      for (const auto& entry : Entries()) {
        text += (&entry == Entries().data() ? "" : " ") + entry.first + ":" + entry.second.Text();
      }
      return text + "]";
    }
    case kError: return Error().Message();
  }
  return "?";
}

}  // namespace runtime
