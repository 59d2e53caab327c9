// The log writer: sends finished log entries to an audit file, a log file and the console.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace runtime {

// Where log entries go. All settings start at their defaults: no files, not quiet, no
// timestamp on the console, the process's own standard output and error.
class Writer {
 public:
  virtual ~Writer() = default;

  // Quiet mode: nothing goes to standard output or standard error (files still do).
  virtual void QuietMode(bool quiet) = 0;
  // Appends every entry, enabled or not, to the file at `path`; "" turns it off.
  virtual void SetAuditLog(std::string path) = 0;
  // Appends entries whose level is at most FileVerbosity() to the file at `path`; "" = off.
  virtual void SetFile(std::string path) = 0;
  // Sends error-stream output to `stream` (not owned; must outlive the writer's use) instead
  // of the process's standard error; nullptr restores the process stream.
  virtual void SetStderr(std::ostream* stream) = 0;
  // Sends "OUTPUT" entries to `stream` (not owned) instead of the process's standard output.
  virtual void SetStdout(std::ostream* stream) = 0;
  // Records `verbosity` and raises the process-wide file verbosity to it when it is greater.
  virtual void SetVerbosity(std::int32_t verbosity) = 0;
  // Console lines (except "OUTPUT" ones) carry the header when `show` is true.
  virtual void ShowTimestamp(bool show) = 0;
  // Sends `header` + `message` to the files and `message` (or header + message) to the console
  // when `enabled`. Returns the length of the console payload; never fails. A log or audit
  // file that cannot be written is reported on the error stream and ends the process with
  // status 1.
  virtual base::Result<std::size_t> Write(std::string_view header, std::string_view message,
                                          bool enabled, std::int32_t level,
                                          std::string_view entryType) = 0;

  // The last value given to SetVerbosity (0 before any).
  virtual std::int32_t Verbosity() const = 0;
};

// A new writer with every setting at its default. Loggers do not use it: they write through
// SharedWriter().
std::unique_ptr<Writer> NewWriter();

// The process-wide writer all loggers write through, made on first use (see DefaultLogger in
// logger.hpp). A host program configures it here; this program leaves it at its defaults.
Writer& SharedWriter();

// The process-wide file verbosity: entries reach the log file only at or below it. Starts at
// 4 and only ever grows (Writer::SetVerbosity).
std::int32_t FileVerbosity();

}  // namespace runtime
