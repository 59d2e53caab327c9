// Number formatting shared by the text form, JSON and YAML.
#pragma once

#include <cstdint>
#include <string>

namespace runtime {

// Appends `number` in decimal.
void AppendInt(std::string& out, std::int64_t number);

// Appends the shortest decimal text that reads back as `number` ("NaN", "+Inf", "-Inf" for the
// values that have none).
void AppendFloat(std::string& out, double number);

}  // namespace runtime
