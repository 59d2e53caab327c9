/*
 * Decides once per process whether text gets styling codes, and adds them. Bold and Underline go
 * through styled, which asks NewColorizer; its first call runs IsTTYEnabled, which feeds the real
 * environment and terminal state to DecideStyling. The answer is kept, so later changes to the
 * environment have no effect.
 */
#include "runtime/output/colorizer.hpp"

#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "base/file.hpp"
#include "runtime/output/colorizer_decision.hpp"

namespace runtime {

namespace {

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    // The casts matter because std::tolower is undefined for negative char values.
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

std::string styled(std::string_view on, std::string_view text) {
  if (!NewColorizer().Styling()) return std::string(text);
  std::string out;
  // The 4 is the length of the reset sequence appended last.
  out.reserve(on.size() + text.size() + 4);
  out.append(on).append(text).append("\x1b[0m");
  return out;
}

}  // namespace

bool DecideStyling(const std::function<std::string(const char*)>& getenv, bool stdoutIsTerminal) {
  if (!getenv("ZARN_CLI_NO_COLOR").empty()) return false;
  if (!getenv("NO_COLOR").empty()) return false;
  if (equalsIgnoreCase(getenv("TERM"), "dumb")) return false;
  return stdoutIsTerminal;
}

bool IsTTYEnabled() {
  return DecideStyling([](const char* name) { return base::Getenv(name); },
                       ::isatty(STDOUT_FILENO) == 1);
}

const Colorizer& NewColorizer() {
  static const Colorizer colorizer(IsTTYEnabled());
  return colorizer;
}

std::string Bold(std::string_view text) { return styled("\x1b[1m", text); }

std::string Underline(std::string_view text) { return styled("\x1b[4m", text); }

}  // namespace runtime
