// The runtime library's levelled logger: entries with a type indicator, a name path, a message,
// an optional error and key/value pairs, written through the shared writer (writer.hpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "runtime/log/log_value.hpp"

namespace runtime {

class LoggerImpl;
// Loggers are immutable values shared by pointer; every derivation returns a new one.
using Logger = std::shared_ptr<LoggerImpl>;

// A threshold cell shared by a logger and every logger derived from it.
using ThresholdCell = std::shared_ptr<std::int32_t>;

// The logger interface. Entry operations never fail: a malformed key/value list (odd count,
// non-string key, "msg" not a string, "error" not an error) or a value with no JSON form is
// reported as a "WARN" entry and the entry itself is written with an empty text.
// Formats are printf-style (see log_format.hpp): `Infof("%d items", {2})`.
class LoggerImpl {
 public:
  virtual ~LoggerImpl() = default;

  // A new logger equal to this one.
  virtual Logger Clone() const = 0;
  // A new logger equal to this one with `level`.
  virtual Logger CloneWithLevel(std::int32_t level) const = 0;
  // True when there is no threshold or the threshold is >= this logger's level.
  virtual bool Enabled() const = 0;
  // An "ERROR" entry "[x] <message>: <error message> k=v ..."; an empty `error` adds nothing.
  virtual void Error(const base::Error& error, std::string_view message,
                     const KeyValues& keysAndValues = {}) const = 0;
  // An "ERROR" entry with the formatted text.
  virtual void Errorf(std::string_view format, const FormatArgs& args = {}) const = 0;
  // Like Error, then ends the process with exit status 1.
  [[noreturn]] virtual void Fatal(const base::Error& error, std::string_view message,
                                  const KeyValues& keysAndValues = {}) const = 0;
  // An "INFO" entry "[i] <message> k=v ...".
  virtual void Info(std::string_view message, const KeyValues& keysAndValues = {}) const = 0;
  // An "INFO" entry with the formatted text.
  virtual void Infof(std::string_view format, const FormatArgs& args = {}) const = 0;
  // An "OUTPUT" entry (no indicator; standard output by default) with the formatted text.
  virtual void Outputf(std::string_view format, const FormatArgs& args = {}) const = 0;
  // The entry of type `entryType` with `message`, `error` (empty = none) and the list.
  virtual void Print(std::string_view message, const base::Error& error, std::string_view entryType,
                     const KeyValues& keysAndValues = {}) const = 0;
  // Replaces this logger's threshold reference (nullptr: every level enabled). The one
  // operation that changes a logger in place.
  virtual void SetThreshold(ThresholdCell threshold) = 0;
  // A "SUCCESS" entry "[ok] <message> k=v ...".
  virtual void Success(std::string_view message, const KeyValues& keysAndValues = {}) const = 0;
  // A "SUCCESS" entry with the formatted text.
  virtual void Successf(std::string_view format, const FormatArgs& args = {}) const = 0;
  // A new logger with `level`.
  virtual Logger V(std::int32_t level) const = 0;
  // A "WARN" entry "[!] <message> k=v ...".
  virtual void Warning(std::string_view message, const KeyValues& keysAndValues = {}) const = 0;
  // A "WARN" entry with the formatted text.
  virtual void Warningf(std::string_view format, const FormatArgs& args = {}) const = 0;
  // A new logger with call depth `depth` (set, not added).
  virtual Logger WithCallDepth(int depth) const = 0;
  // A new logger whose name path ends in `name` (joined to the current path with "/").
  virtual Logger WithName(std::string_view name) const = 0;
  // A new logger with `keysAndValues` appended to its values.
  virtual Logger WithValues(const KeyValues& keysAndValues) const = 0;

  // The current threshold cell (nullptr when absent), for tests and hosts.
  virtual ThresholdCell Threshold() const = 0;
  // The level of this logger's entries.
  virtual std::int32_t Level() const = 0;
};

// A new logger: a fresh threshold cell holding the start-up threshold (ZARN_CLI_LOG_LEVEL,
// else 3), level 0, no name, no values.
Logger NewLogger();

// The module's default logger, made right after the shared writer during static initialisation
// (or on an earlier first use).
LoggerImpl& DefaultLogger();

// An "ERROR" entry with the formatted text on the default logger.
void Errorf(std::string_view format, const FormatArgs& args = {});

// An "ERROR" entry on the default logger, then ends the process with exit status 1.
[[noreturn]] void Fatal(const base::Error& error, std::string_view message,
                        const KeyValues& keysAndValues = {});

// The indicator of `entryType`: "INFO" "[i] ", "WARN" "[!] ", "ERROR" "[x] ", "SUCCESS"
// "[ok] "; anything else (including "OUTPUT") "".
std::string GetLogTypeIndicator(std::string_view entryType);

}  // namespace runtime
