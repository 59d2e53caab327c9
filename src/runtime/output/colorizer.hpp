// The process-wide decision whether terminal styling codes may be written, and the styling
// helpers of help text.
#pragma once

#include <string>
#include <string_view>

namespace runtime {

// The process-wide colouriser: whether styling is on, decided once when first made.
class Colorizer {
 public:
  explicit Colorizer(bool styling) : styling_(styling) {}
  // True when styling codes may be written.
  bool Styling() const { return styling_; }

 private:
  bool styling_;
};

// The process-wide colouriser; the first call decides with IsTTYEnabled, later calls return
// the same instance. Program start-up calls it once, before any command runs.
const Colorizer& NewColorizer();

// Whether styling codes may be written now: off when ZARN_CLI_NO_COLOR or NO_COLOR is set to a
// non-empty value, when TERM is "dumb" (any case) or when standard output is not a terminal.
bool IsTTYEnabled();

// `text` between ESC[1m and ESC[0m when styling is on; unchanged when it is off.
std::string Bold(std::string_view text);

// `text` between ESC[4m and ESC[0m when styling is on; unchanged when it is off.
std::string Underline(std::string_view text);

}  // namespace runtime
