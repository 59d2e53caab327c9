// The JSON of output values: record fields in declared order, and long lists handed on in pieces
// (the sink's Step after each item) rather than built whole.
#include <cmath>

#include "base/json_writer.hpp"
#include "runtime/output/format_number.hpp"
#include "runtime/output/render.hpp"

namespace runtime {

namespace {

constexpr base::JsonWriterOptions kOutputJson{.indent = 2};

// Writes values into the sink; Step() after each list item lets long lists go out in pieces.
class ValueWriter {
 public:
  // The JSON writer appends straight to the sink's buffer, so a Step can empty that buffer in the
  // middle of a document.
  explicit ValueWriter(OutputSink& sink) : sink_(sink), json_(sink.Text(), kOutputJson) {}

  // Recurses into lists and records, so the depth of the value sets the depth of the call stack.
  void Write(const Value& value) {
    switch (value.GetKind()) {
      case Value::Kind::Null: json_.Null(); return;
      case Value::Kind::Text: json_.String(value.Text()); return;
      case Value::Kind::Int: json_.Int(value.Int()); return;
      case Value::Kind::Bool: json_.Bool(value.Bool()); return;
      case Value::Kind::Float:
        if (std::isfinite(value.Float())) {
          std::string number;
          AppendFloat(number, value.Float());
          // Formatted by AppendFloat and passed on as ready text, so the digits match those of the
          // other output forms.
          json_.Number(number);
        } else {
          json_.Null();  // callers check JSONEncodingError first
        }
        return;
      case Value::Kind::List:
        json_.BeginArray();
        for (const Value& item : value.Items()) {
          Write(item);
          // Runs for nested lists too. Record fields take no step of their own, so a record's text
          // gathers until an enclosing list steps or the sink is flushed.
          sink_.Step();
        }
        json_.EndArray();
        return;
      case Value::Kind::Record:
        json_.BeginObject();
        for (const Entry& field : value.AsRecord().fields) {
          json_.Key(field.key);
          Write(field.value);
        }
        json_.EndObject();
        return;
    }
  }

  void WriteObject(std::span<const KeyValue> entries) {
    json_.BeginObject();
    for (const KeyValue& entry : entries) {
      json_.Key(entry.key);
      Write(*entry.value);
    }
    json_.EndObject();
  }

  base::JsonWriter& Json() { return json_; }

 private:
  OutputSink& sink_;
  base::JsonWriter json_;
};

}  // namespace

// Searches depth first and returns the first error found. It has to run before rendering, since
// pieces of the JSON may already have reached the stream by the time a bad number turns up. An
// infinite value gives "json: unsupported value: +Inf".
std::string JSONEncodingError(const Value& value) {
  switch (value.GetKind()) {
    case Value::Kind::Float:
      if (std::isfinite(value.Float())) return "";
      {
        std::string error = "json: unsupported value: ";
        AppendFloat(error, value.Float());
        return error;
      }
    case Value::Kind::List:
      for (const Value& item : value.Items()) {
        if (auto error = JSONEncodingError(item); !error.empty()) return error;
      }
      return "";
    case Value::Kind::Record:
      for (const Entry& field : value.AsRecord().fields) {
        if (auto error = JSONEncodingError(field.value); !error.empty()) return error;
      }
      return "";
    default: return "";
  }
}

// Leaves the last piece in the sink; the caller's Flush or the sink's destructor sends it.
void RenderJSON(OutputSink& sink, const Value& value) { ValueWriter(sink).Write(value); }

void RenderRowsJSON(OutputSink& sink, const RowObjects& objects) {
  ValueWriter writer(sink);
  // Reused for every row, since Entries clears it first; its pointers refer to values inside
  // objects.rows, which must stay unchanged meanwhile.
  std::vector<KeyValue> entries;
  writer.Json().BeginArray();
  for (std::size_t r = 0; r < objects.rows.size(); ++r) {
    objects.Entries(r, entries);
    writer.WriteObject(entries);
    sink.Step();
  }
  writer.Json().EndArray();
}

}  // namespace runtime
