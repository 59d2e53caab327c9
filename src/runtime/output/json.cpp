// JSON is written here rather than through nlohmann-json: the output must keep record fields in
// declared order next to sorted map keys, escape "<", ">", "&" and U+2028/U+2029, and stream the
// row writer's objects straight from its rows without building a document first.
#include <cmath>

#include "base/text_escape.hpp"
#include "runtime/output/format_number.hpp"
#include "runtime/output/render.hpp"

namespace runtime {

namespace {

void newline(std::string& out, int depth) {
  out += '\n';
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

// Writes values into the sink; Step() after each element lets long lists go out in pieces.
class JsonWriter {
 public:
  explicit JsonWriter(OutputSink& sink) : sink_(sink), out_(sink.Text()) {}

  void Write(const Value& value, int depth) {
    switch (value.GetKind()) {
      case Value::Kind::Null: out_ += "null"; return;
      case Value::Kind::Text: base::AppendJsonString(out_, value.Text()); return;
      case Value::Kind::Int: AppendInt(out_, value.Int()); return;
      case Value::Kind::Bool: out_ += value.Bool() ? "true" : "false"; return;
      case Value::Kind::Float:
        if (std::isfinite(value.Float())) {
          AppendFloat(out_, value.Float());
        } else {
          out_ += "null";  // callers check JSONEncodingError first
        }
        return;
      case Value::Kind::List: WriteList(value.Items(), depth); return;
      case Value::Kind::Map: {
        std::vector<KeyValue> entries;
        for (const Entry* entry : SortedUniqueEntries(value.AsMap())) {
          entries.push_back({entry->key, &entry->value});
        }
        WriteObject(entries, depth);
        return;
      }
      case Value::Kind::Record: {
        std::vector<KeyValue> entries;
        entries.reserve(value.AsRecord().fields.size());
        for (const Entry& field : value.AsRecord().fields) {
          entries.push_back({field.key, &field.value});
        }
        WriteObject(entries, depth);
        return;
      }
    }
  }

  void WriteList(std::span<const Value> items, int depth) {
    if (items.empty()) {
      out_ += "[]";
      return;
    }
    out_ += '[';
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i > 0) out_ += ',';
      newline(out_, depth + 1);
      Write(items[i], depth + 1);
      sink_.Step();
    }
    newline(out_, depth);
    out_ += ']';
  }

  void WriteObject(std::span<const KeyValue> entries, int depth) {
    if (entries.empty()) {
      out_ += "{}";
      return;
    }
    out_ += '{';
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (i > 0) out_ += ',';
      newline(out_, depth + 1);
      base::AppendJsonString(out_, entries[i].key);
      out_ += ": ";
      Write(*entries[i].value, depth + 1);
    }
    newline(out_, depth);
    out_ += '}';
  }

 private:
  OutputSink& sink_;
  std::string& out_;
};

}  // namespace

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
    case Value::Kind::Map:
    case Value::Kind::Record: {
      const auto& entries =
          value.GetKind() == Value::Kind::Map ? value.AsMap().entries : value.AsRecord().fields;
      for (const Entry& entry : entries) {
        if (auto error = JSONEncodingError(entry.value); !error.empty()) return error;
      }
      return "";
    }
    default: return "";
  }
}

void RenderJSON(OutputSink& sink, const Value& value) { JsonWriter(sink).Write(value, 0); }

void RenderRowsJSON(OutputSink& sink, const RowObjects& objects) {
  std::string& out = sink.Text();
  if (objects.rows.empty()) {
    out += "[]";
    return;
  }
  JsonWriter writer(sink);
  std::vector<KeyValue> entries;
  out += '[';
  for (std::size_t r = 0; r < objects.rows.size(); ++r) {
    if (r > 0) out += ',';
    newline(out, 1);
    objects.Entries(r, entries);
    writer.WriteObject(entries, 1);
    sink.Step();
  }
  out += "\n]";
}

}  // namespace runtime
