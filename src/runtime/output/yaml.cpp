// YAML is written here rather than through yaml-cpp's emitter: that emitter cannot give the
// layout this output keeps (collections under a key indented to the next multiple of four
// columns, list-item mappings starting on the dash line), nor keep record fields in declared
// order while streaming the row writer's objects without building a node tree.
#include <cmath>

#include "base/utf8.hpp"
#include "base/yaml_escape.hpp"
#include "base/yaml_plain_scalar.hpp"
#include "runtime/output/format_number.hpp"
#include "runtime/output/render.hpp"

namespace runtime {

namespace {

bool isPrintable(std::uint32_t cp) { return base::YamlPrintable(cp, base::YamlPolicy::Family); }

// Whether `text` must be quoted to read back as this same string.
bool needsQuotes(std::string_view text) {
  // Words and numbers that any reader may take for another type.
  if (!base::PlainScalarIsString(text, base::YamlSchema::AnyVersion)) return true;
  // Indicator characters that start another kind of node.
  if (std::string_view("-?:,[]{}#&*!|>'\"%@`").find(text.front()) != std::string_view::npos) {
    return true;
  }
  if (text.back() == ':' || text.back() == ' ' || text.find(": ") != std::string_view::npos ||
      text.find(" #") != std::string_view::npos) {
    return true;
  }
  for (std::size_t i = 0; i < text.size();) {
    base::Utf8Char c = base::DecodeUtf8(text, i);
    if (!c.valid || !isPrintable(c.codePoint)) return true;
    // Leading or trailing white space of any kind would be trimmed or misread.
    if ((i == 0 || i + c.size == text.size()) && base::IsUnicodeSpace(c.codePoint)) return true;
    i += c.size;
  }
  return false;
}

void appendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    base::Utf8Char c = base::DecodeUtf8(text, i);
    if (!c.valid) {
      out += "\xEF\xBF\xBD";  // U+FFFD
    } else if (isPrintable(c.codePoint) && c.codePoint != '"' && c.codePoint != '\\') {
      out.append(text.substr(i, c.size));
    } else {
      base::AppendYamlEscape(out, c.codePoint, base::YamlPolicy::Family);
    }
    i += c.size;
  }
  out += '"';
}

void indent(std::string& out, std::size_t column) { out.append(column, ' '); }

// Writes values in block style. `column` arguments are where a node's own lines start.
class YamlWriter {
 public:
  explicit YamlWriter(OutputSink& sink) : sink_(sink), out_(sink.Text()) {}

  // A whole document.
  void Document(const Value& value) {
    if (!isBlock(value)) {
      Scalar(value);
      out_ += '\n';
    } else {
      Block(value, 0);
    }
  }

  // A non-empty list with its dashes at `column`; the first dash is already indented.
  void List(std::span<const Value> items, std::size_t column) {
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i > 0) indent(out_, column);
      out_ += "- ";
      if (isBlock(items[i])) {
        Block(items[i], column + 2);
      } else {
        Scalar(items[i]);
        out_ += '\n';
      }
      sink_.Step();
    }
  }

  // A non-empty mapping with its keys at `column`; the first key is already indented.
  void Mapping(std::span<const KeyValue> entries, std::size_t column) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (i > 0) indent(out_, column);
      AppendYAMLString(out_, entries[i].key);
      out_ += ':';
      const Value& value = *entries[i].value;
      if (isBlock(value)) {
        // Nested collections start on the next line at the next multiple of four columns.
        const std::size_t nested = (column / 4 + 1) * 4;
        out_ += '\n';
        indent(out_, nested);
        Block(value, nested);
      } else {
        out_ += ' ';
        Scalar(value);
        out_ += '\n';
      }
    }
  }

 private:
  // Non-empty lists, maps and records are written as blocks; everything else inline.
  static bool isBlock(const Value& value) {
    switch (value.GetKind()) {
      case Value::Kind::List: return !value.Items().empty();
      case Value::Kind::Map: return !value.AsMap().entries.empty();
      case Value::Kind::Record: return !value.AsRecord().fields.empty();
      default: return false;
    }
  }

  void Block(const Value& value, std::size_t column) {
    std::vector<KeyValue> entries;
    switch (value.GetKind()) {
      case Value::Kind::List: List(value.Items(), column); return;
      case Value::Kind::Map:
        for (const Entry* entry : SortedUniqueEntries(value.AsMap())) {
          entries.push_back({entry->key, &entry->value});
        }
        break;
      default:
        for (const Entry& field : value.AsRecord().fields)
          entries.push_back({field.key, &field.value});
        break;
    }
    Mapping(entries, column);
  }

  void Scalar(const Value& value) {
    switch (value.GetKind()) {
      case Value::Kind::Null: out_ += "null"; return;
      case Value::Kind::Text: AppendYAMLString(out_, value.Text()); return;
      case Value::Kind::Int: AppendInt(out_, value.Int()); return;
      case Value::Kind::Bool: out_ += value.Bool() ? "true" : "false"; return;
      case Value::Kind::Float: Float(value.Float()); return;
      case Value::Kind::List: out_ += "[]"; return;
      case Value::Kind::Map:
      case Value::Kind::Record: out_ += "{}"; return;
    }
  }

  void Float(double number) {
    if (std::isnan(number)) {
      out_ += ".nan";
    } else if (std::isinf(number)) {
      out_ += number > 0 ? ".inf" : "-.inf";
    } else {
      const std::size_t start = out_.size();
      AppendFloat(out_, number);
      // A number without point or exponent would read back as an integer.
      if (out_.find_first_of(".e", start) == std::string::npos) out_ += ".0";
    }
  }

  OutputSink& sink_;
  std::string& out_;
};

}  // namespace

void AppendYAMLString(std::string& out, std::string_view text) {
  if (needsQuotes(text)) {
    appendQuoted(out, text);
  } else {
    out.append(text);
  }
}

void RenderYAML(OutputSink& sink, const Value& value) { YamlWriter(sink).Document(value); }

void RenderRowsYAML(OutputSink& sink, const RowObjects& objects) {
  std::string& out = sink.Text();
  if (objects.rows.empty()) {
    out += "[]\n";
    return;
  }
  YamlWriter writer(sink);
  std::vector<KeyValue> entries;
  for (std::size_t r = 0; r < objects.rows.size(); ++r) {
    objects.Entries(r, entries);
    out += "- ";
    if (entries.empty()) {
      out += "{}\n";
    } else {
      writer.Mapping(entries, 2);
    }
    sink.Step();
  }
}

}  // namespace runtime
