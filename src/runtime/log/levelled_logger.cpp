/*
 * Each public call compares the level before anything else, then passes its indicator, colour and
 * text to one shared routine that builds and writes the output.
 */
#include "runtime/log/levelled_logger.hpp"

#include <iostream>
#include <string>

#include "runtime/log/log_format.hpp"
#include "runtime/output/colorizer.hpp"

namespace runtime {

namespace {

constexpr std::string_view kErrorIndicator = "✖";
constexpr std::string_view kDebugIndicator = "▶";
constexpr std::string_view kRed = "\x1b[31m";
constexpr std::string_view kCyan = "\x1b[36m";
constexpr std::string_view kReset = "\x1b[0m";

}  // namespace

void LevelledLogger::Error(std::string_view message) const {
  if (level_ >= kErrorLevel) line(kErrorIndicator, kRed, message);
}

void LevelledLogger::Errorf(std::string_view format, const FormatArgs& args) const {
  // Formatting sits behind the level check, so a silenced call never pays for it.
  if (level_ >= kErrorLevel) line(kErrorIndicator, kRed, LogSprintf(format, args));
}

void LevelledLogger::Debug(std::string_view message) const {
  if (level_ >= kDebugLevel) line(kDebugIndicator, kCyan, message);
}

void LevelledLogger::Debugf(std::string_view format, const FormatArgs& args) const {
  if (level_ >= kDebugLevel) line(kDebugIndicator, kCyan, LogSprintf(format, args));
}

bool LevelledLogger::stylingAllowed() const {
  // Asked again for each message, so a changed hook applies from the next line.
  return styling_ ? styling_() : NewColorizer().Styling();
}

void LevelledLogger::line(std::string_view indicator, std::string_view colour,
                          std::string_view message) const {
  std::string text;
  if (stylingAllowed()) {
    text.append(colour).append(indicator).append(kReset);
  } else {
    text.append(indicator);
  }
  text.append("  ").append(message);
  // The indicator keeps `text` from being empty here, so back() is valid even for an empty
  // message; "a\n" gains no second newline.
  if (text.back() != '\n') text += '\n';
  std::ostream& out = out_ != nullptr ? *out_ : std::cout;
  out << text;
  out.flush();
  // Drops any error state a failed write left, which would otherwise silence later messages on
  // this stream.
  out.clear();
}

LevelledLogger& GeneralLogger() {
  // Never deleted, so destructors of static objects can still log at exit.
  static LevelledLogger* const general = new LevelledLogger();
  return *general;
}

}  // namespace runtime
