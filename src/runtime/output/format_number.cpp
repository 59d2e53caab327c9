/*
 * Turns numbers into text with std::to_chars, which ignores the process's locale.
 */
#include "runtime/output/format_number.hpp"

#include <charconv>
#include <cmath>

namespace runtime {

void AppendInt(std::string& out, std::int64_t number) {
  // The longest value, -9223372036854775808, takes 20 characters; to_chars adds no terminator, so
  // result.ptr marks the end.
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
  out.append(buffer, result.ptr);
}

void AppendFloat(std::string& out, double number) {
  if (std::isnan(number)) {
    out += "NaN";
    return;
  }
  if (std::isinf(number)) {
    out += number > 0 ? "+Inf" : "-Inf";
    return;
  }
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
  out.append(buffer, result.ptr);
}

}  // namespace runtime
