// The renderers behind the writers; each appends to one output buffer that goes to the stream
// in pieces.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/output/value.hpp"

namespace runtime {

// The output buffer of one Render: renderers append to Text() and call Step() as they go, which
// hands the text to the stream whenever a chunk has gathered, so even a large output is copied
// once and never held whole. Errors of the stream, thrown or not, are ignored.
class OutputSink {
 public:
  explicit OutputSink(std::ostream& out) : out_(out) { text_.reserve(2 * kChunk); }
  ~OutputSink() { Flush(); }
  OutputSink(const OutputSink&) = delete;
  OutputSink& operator=(const OutputSink&) = delete;

  std::string& Text() { return text_; }
  void Step() {
    if (text_.size() >= kChunk) Flush();
  }
  // Writes out everything buffered.
  void Flush();

 private:
  static constexpr std::size_t kChunk = 64 * 1024;
  std::ostream& out_;
  std::string text_;
};

// The cell texts of the table, row after row; `rowSizes` tells how many cells each row has.
struct TextRows {
  std::vector<std::string_view> cells;
  std::vector<std::size_t> rowSizes;
};

// Prints the table of `headers` (keys, shown by HeaderText) and `rows`; a row longer than the
// headers gets columns under blank headers. Nothing at all with neither headers nor rows.
void RenderTable(OutputSink& sink, const std::vector<std::string>& headers, const TextRows& rows);

// The header text shown for `key`: "_" and most "." as spaces, trimmed, upper-cased; a
// non-empty key that becomes empty shows as one space.
std::string HeaderText(std::string_view key);

// One entry of an object being printed: a key and its value.
struct KeyValue {
  std::string_view key;
  const Value* value;
};

// The objects the row writer prints as JSON or YAML: one per row, mapping each key to the
// row's value at the key's position.
struct RowObjects {
  std::vector<std::string> keys;                    // distinct, ascending
  std::vector<std::vector<std::size_t>> positions;  // per key, its positions, latest first
  std::span<const std::vector<Value>> rows;

  // Fills `entries` with the object of row `r`: every key the row is long enough to hold, with
  // the value of its latest position the row holds.
  void Entries(std::size_t r, std::vector<KeyValue>& entries) const;
};

// Why `value` cannot be encoded as JSON ("json: unsupported value: NaN" for a NaN or infinite
// number anywhere in it), or "" when it can.
std::string JSONEncodingError(const Value& value);

// Prints `value` as JSON indented by two spaces, without a final newline. Check it with
// JSONEncodingError first: an unencodable number is printed as null.
void RenderJSON(OutputSink& sink, const Value& value);
// Prints the row objects as a JSON array, like RenderJSON.
void RenderRowsJSON(OutputSink& sink, const RowObjects& objects);

// Prints `value` as one block-style YAML document ending in a newline.
void RenderYAML(OutputSink& sink, const Value& value);
// Prints the row objects as a YAML list, like RenderYAML.
void RenderRowsYAML(OutputSink& sink, const RowObjects& objects);

}  // namespace runtime
