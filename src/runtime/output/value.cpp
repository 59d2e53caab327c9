#include "runtime/output/value.hpp"

#include <algorithm>
#include <charconv>

#include "runtime/output/format_number.hpp"

namespace runtime {

bool Value::operator==(const Value& other) const { return v_ == other.v_; }

bool Map::operator==(const Map& other) const { return entries == other.entries; }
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
    case Value::Kind::Map: {
      out += "map[";
      auto order = SortedUniqueEntries(value.AsMap());
      for (std::size_t i = 0; i < order.size(); ++i) {
        if (i > 0) out += ' ';
        out += order[i]->key;
        out += ':';
        AppendTextForm(out, order[i]->value);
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

std::vector<const Entry*> SortedUniqueEntries(const Map& map) {
  std::vector<const Entry*> order;
  order.reserve(map.entries.size());
  for (const Entry& entry : map.entries) order.push_back(&entry);
  std::stable_sort(order.begin(), order.end(),
                   [](const Entry* a, const Entry* b) { return a->key < b->key; });
  // Of entries with equal keys keep the last one added.
  std::vector<const Entry*> unique;
  unique.reserve(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i + 1 < order.size() && order[i + 1]->key == order[i]->key) continue;
    unique.push_back(order[i]);
  }
  return unique;
}

}  // namespace runtime
