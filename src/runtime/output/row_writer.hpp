// The row writer: column keys and rows of values, printed as a table, a key-per-line listing
// ("listtable"), or a JSON or YAML list of objects.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "runtime/output/output_writer.hpp"
#include "runtime/output/render.hpp"
#include "runtime/output/value.hpp"

namespace runtime {

class outputwriter : public OutputWriter {
 public:
  // A writer to `out` in `outputFormat` with column `keys`, no dynamic keys and no rows.
  outputwriter(std::ostream& out, OutputType outputFormat, std::vector<std::string> keys);

  using OutputWriter::AddRow;
  // Appends a copy of `values`, each turned into its text form when auto-stringify is on.
  void AddRow(std::span<const Value> values) override;
  void MarkDynamicKeys(std::vector<std::string> keys) override;
  // Prints by format; may rewrite the stored keys and rows, so call it once.
  void Render() override;
  void SetKeys(std::vector<std::string> keys) override;

  // Turns auto-stringify on or off (the WithAutoStringify option turns it on).
  void SetAutoStringify(bool on) { autoStringifyFields_ = on; }

 private:
  // The three renderings of Render.
  void renderObjects(OutputSink& sink);
  void renderTable(OutputSink& sink);
  // Drops the dynamic columns that are empty in every row, and values beyond the last key.
  void filterDynamicColumns();
  // Appends the key-per-line listing.
  void renderListTable(OutputSink& sink) const;
  // Rewrites the keys for JSON and YAML ("MASTER HOST" -> "master_host") and returns the row
  // objects over the stored rows.
  RowObjects dataStruct();

  std::ostream& out_;
  std::vector<std::string> keys_;
  std::vector<std::string> dynamicKeys_;
  std::vector<std::vector<Value>> values_;
  OutputType outputFormat_;
  bool autoStringifyFields_ = false;
};

}  // namespace runtime
