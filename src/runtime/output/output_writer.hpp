// Writers that print command results as a table, a key-per-line listing, JSON or YAML. A caller
// makes one writer per command run, fills it, calls Render once and drops it. Writers never
// fail and never throw: what cannot be rendered is reported inside the output itself.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "runtime/output/value.hpp"

namespace runtime {

// The name of an output format, compared exactly: "table", "listtable", "json", "yaml"; the row
// writer prints any other value (also "") as a table.
using OutputType = std::string;
inline constexpr const char* kOutputTable = "table";
inline constexpr const char* kOutputListTable = "listtable";
inline constexpr const char* kOutputJSON = "json";
inline constexpr const char* kOutputYAML = "yaml";

// The output writer interface shared by the row writer and the object writer.
class OutputWriter {
 public:
  virtual ~OutputWriter() = default;
  // Appends one row (copied; the caller may reuse `values`).
  virtual void AddRow(std::span<const Value> values) = 0;
  // Shorthand: writer.AddRow({"a", 443, true}).
  void AddRow(std::initializer_list<Value> values) {
    AddRow(std::span<const Value>(values.begin(), values.size()));
  }
  // Replaces the keys whose table columns are dropped when every row holds "" there.
  virtual void MarkDynamicKeys(std::vector<std::string> keys) = 0;
  // Prints everything to the output stream. Call once.
  virtual void Render() = 0;
  // Replaces the column keys.
  virtual void SetKeys(std::vector<std::string> keys) = 0;
};

// The row writer (defined in row_writer.hpp); options adjust it when it is made.
class outputwriter;

// A callable that adjusts a newly made row writer.
using WriterOption = std::function<void(outputwriter&)>;

// The option that turns every value added to the row writer into its text form.
WriterOption WithAutoStringify();

// A row writer printing to `out` (borrowed; must outlive the writer) in `outputFormat` with
// column `keys`; each of `options` is applied in order.
std::unique_ptr<OutputWriter> NewOutputWriterWithOptions(std::ostream& out, OutputType outputFormat,
                                                         std::vector<WriterOption> options,
                                                         std::vector<std::string> keys = {});

// An object writer printing `data` to `out` as JSON ("json") or YAML ("yaml"); any other format
// prints "Invalid output format: <format>" and a newline.
std::unique_ptr<OutputWriter> NewObjectWriter(std::ostream& out, OutputType outputFormat,
                                              Value data);

}  // namespace runtime
