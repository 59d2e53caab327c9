#include "runtime/output/row_writer.hpp"

#include <algorithm>
#include <deque>

#include "runtime/output/case_map.hpp"
#include "runtime/output/render.hpp"
#include "runtime/output/text_helpers.hpp"

namespace runtime {

namespace {

bool isEmptyText(const std::vector<Value>& row, std::size_t j) {
  // A row too short to reach the column holds nothing there, which counts as empty.
  if (j >= row.size()) return true;
  return row[j].GetKind() == Value::Kind::Text && row[j].Text().empty();
}

bool allEmptyColumn(const std::vector<std::vector<Value>>& rows, std::size_t j) {
  return std::ranges::all_of(rows, [&](const auto& row) { return isEmptyText(row, j); });
}

// "MASTER HOST" -> "master_host".
std::string objectKey(std::string key) {
  std::ranges::replace(key, ' ', '_');
  return ToLower(key);
}

}  // namespace

outputwriter::outputwriter(std::ostream& out, OutputType outputFormat,
                           std::vector<std::string> keys)
    : out_(out), keys_(std::move(keys)), outputFormat_(std::move(outputFormat)) {}

void outputwriter::AddRow(std::span<const Value> values) {
  std::vector<Value>& row = values_.emplace_back();
  row.reserve(values.size());
  for (const Value& value : values) {
    if (autoStringifyFields_ && value.GetKind() != Value::Kind::Text) {
      row.emplace_back(TextForm(value));
    } else {
      row.push_back(value);
    }
  }
}

void outputwriter::MarkDynamicKeys(std::vector<std::string> keys) {
  dynamicKeys_ = std::move(keys);
}

void outputwriter::SetKeys(std::vector<std::string> keys) { keys_ = std::move(keys); }

void outputwriter::Render() {
  try {
    OutputSink sink(out_);
    if (outputFormat_ == kOutputJSON || outputFormat_ == kOutputYAML) {
      renderObjects(sink);
    } else if (outputFormat_ == kOutputListTable) {
      renderListTable(sink);
    } else {
      renderTable(sink);
    }
    sink.Flush();
    out_.flush();
  } catch (...) {
    // Rendering reports nothing to its caller; a stream that throws on failure is ignored too.
  }
}

void outputwriter::renderObjects(OutputSink& sink) {
  RowObjects objects = dataStruct();
  if (outputFormat_ == kOutputYAML) {
    RenderRowsYAML(sink, objects);
    return;
  }
  for (const auto& row : values_) {
    for (std::size_t j = 0; j < row.size() && j < keys_.size(); ++j) {
      if (std::string error = JSONEncodingError(row[j]); !error.empty()) {
        sink.Text() += error;
        return;
      }
    }
  }
  RenderRowsJSON(sink, objects);
}

void outputwriter::renderTable(OutputSink& sink) {
  filterDynamicColumns();
  // Cells are views: of the text values themselves, or of text forms kept in `forms`.
  std::deque<std::string> forms;
  TextRows rows;
  rows.rowSizes.reserve(values_.size());
  for (const auto& row : values_) {
    rows.rowSizes.push_back(row.size());
    for (const Value& value : row) {
      if (value.GetKind() == Value::Kind::Text) {
        rows.cells.push_back(value.Text());
      } else {
        rows.cells.push_back(forms.emplace_back(TextForm(value)));
      }
    }
  }
  RenderTable(sink, keys_, rows);
}

void outputwriter::filterDynamicColumns() {
  std::vector<std::string> keys;
  std::vector<std::size_t> kept;  // positions of the kept columns, ascending
  for (std::size_t j = 0; j < keys_.size(); ++j) {
    const bool dynamic = std::ranges::find(dynamicKeys_, keys_[j]) != dynamicKeys_.end();
    if (dynamic && allEmptyColumn(values_, j)) continue;
    keys.push_back(keys_[j]);
    kept.push_back(j);
  }
  // Each row keeps its values at the kept positions it reaches, moved down in place. Values
  // beyond the last key fall away here, so a table shows the same columns as JSON.
  for (auto& row : values_) {
    std::size_t size = 0;
    for (std::size_t j : kept) {
      if (j >= row.size()) break;
      if (size != j) row[size] = std::move(row[j]);
      ++size;
    }
    row.resize(size);
  }
  keys_ = std::move(keys);
}

void outputwriter::renderListTable(OutputSink& sink) const {
  std::string& text = sink.Text();
  std::size_t longest = 0;
  for (const std::string& key : keys_) longest = std::max(longest, key.size());
  const std::size_t width = std::max<std::size_t>(10, longest + 2);
  for (std::size_t j = 0; j < keys_.size(); ++j) {
    // "  %-Ws   %s\n": the key and ":" left-justified in W characters.
    text += "  ";
    text += Rpad(keys_[j] + ':', static_cast<int>(width));
    text += "   ";
    bool first = true;
    for (const auto& row : values_) {
      if (j >= row.size()) continue;
      if (!first) text += ", ";
      first = false;
      AppendTextForm(text, row[j]);
      sink.Step();
    }
    text += '\n';
  }
}

RowObjects outputwriter::dataStruct() {
  for (std::string& key : keys_) key = objectKey(std::move(key));
  RowObjects objects;
  std::vector<std::size_t> order(keys_.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Ascending by key, and for equal keys the later position first.
  std::ranges::sort(order, [&](std::size_t a, std::size_t b) {
    return keys_[a] != keys_[b] ? keys_[a] < keys_[b] : a > b;
  });
  for (std::size_t position : order) {
    if (objects.keys.empty() || objects.keys.back() != keys_[position]) {
      objects.keys.push_back(keys_[position]);
      objects.positions.emplace_back();
    }
    objects.positions.back().push_back(position);
  }
  objects.rows = values_;
  return objects;
}

void RowObjects::Entries(std::size_t r, std::vector<KeyValue>& entries) const {
  entries.clear();
  const std::vector<Value>& row = rows[r];
  for (std::size_t k = 0; k < keys.size(); ++k) {
    for (std::size_t position : positions[k]) {
      if (position < row.size()) {
        entries.push_back({keys[k], &row[position]});
        break;
      }
    }
  }
}

}  // namespace runtime
