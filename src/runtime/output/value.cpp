/*
 * Compares values and writes their plain text form. AppendTextForm switches on the kind and calls
 * itself for the elements of lists and records, all appending to the caller's one buffer, while
 * TextForm wraps it for callers that want a string of their own.
 */
#include "runtime/output/value.hpp"

#include "runtime/output/format_number.hpp"

namespace runtime {

// Values of different kinds are unequal even when the numbers agree: Int 1 differs from Float 1.0.
bool Value::operator==(const Value& other) const { return v_ == other.v_; }

bool Record::operator==(const Record& other) const { return fields == other.fields; }

namespace {

void appendValues(std::string& out, const std::vector<Entry>& entries) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) out += ' ';
    AppendTextForm(out, entries[i].value);
  }
}

}  // namespace

void AppendTextForm(std::string& out, const Value& value) {
  switch (value.GetKind()) {
    case Value::Kind::Null: out += "<nil>"; return;
    // Text goes out unquoted and unescaped, so the list "a b", "c" prints as [a b c], just like a
    // list of three.
    case Value::Kind::Text: out += value.Text(); return;
    case Value::Kind::Int: AppendInt(out, value.Int()); return;
    case Value::Kind::Bool: out += value.Bool() ? "true" : "false"; return;
    case Value::Kind::Float: AppendFloat(out, value.Float()); return;
    case Value::Kind::List: {
      out += '[';
      const List& items = value.Items();
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ' ';
        AppendTextForm(out, items[i]);
      }
      out += ']';
      return;
    }
    case Value::Kind::Record:
      out += '{';
      appendValues(out, value.AsRecord().fields);
      out += '}';
      return;
  }
}

std::string TextForm(const Value& value) {
  if (value.GetKind() == Value::Kind::Text) return value.Text();
  std::string out;
  AppendTextForm(out, value);
  return out;
}

}  // namespace runtime
