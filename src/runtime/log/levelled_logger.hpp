// The general levelled logger of the plugin's own debug and error messages: one line per
// message on standard output, "✖" or "▶", two blanks, the message.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string_view>
#include <utility>

#include "runtime/log/log_value.hpp"

namespace runtime {

class LevelledLogger {
 public:
  // Errors print at this level and above.
  static constexpr std::int64_t kErrorLevel = 1;
  // Debug messages print at this level and above.
  static constexpr std::int64_t kDebugLevel = 4;
  // The level before SetLevel is called (the default of `--verbose`).
  static constexpr std::int64_t kDefaultLevel = 3;

  // Writes to `out` (not owned), or to the process's standard output when nullptr.
  explicit LevelledLogger(std::ostream* out = nullptr) : out_(out) {}

  // Sets the level; 0 or below silences the logger.
  void SetLevel(std::int64_t level) { level_ = level; }
  std::int64_t Level() const { return level_; }
  // Redirects the output to `out` (not owned); nullptr: the process's standard output.
  void SetOutput(std::ostream* out) { out_ = out; }
  // Decides whether indicators are coloured; by default the process-wide colouriser decides.
  // An empty function restores the default.
  void SetStylingHook(std::function<bool()> allowed) { styling_ = std::move(allowed); }

  // "✖  <message>" when the level is >= 1.
  void Error(std::string_view message) const;
  // "✖  <formatted text>" when the level is >= 1: `Errorf("bad %s", {name})`.
  void Errorf(std::string_view format, const FormatArgs& args = {}) const;
  // "▶  <message>" when the level is >= 4.
  void Debug(std::string_view message) const;
  // "▶  <formatted text>" when the level is >= 4: `Debugf("Using endpoint: %s", {url})`.
  void Debugf(std::string_view format, const FormatArgs& args = {}) const;

 private:
  void line(std::string_view indicator, std::string_view colour, std::string_view message) const;
  bool stylingAllowed() const;

  std::ostream* out_ = nullptr;
  std::int64_t level_ = kDefaultLevel;
  std::function<bool()> styling_;
};

// The process-wide general logger (level 3 until the `get` run hook sets it from --verbose).
LevelledLogger& GeneralLogger();

}  // namespace runtime
