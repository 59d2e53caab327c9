// `-o yaml`: output values in the family's layout through the block writer in base
// (base/yaml_block_writer.hpp says why it is written by hand), streamed through the sink.
#include <cmath>

#include "base/yaml_block_writer.hpp"
#include "runtime/output/format_number.hpp"
#include "runtime/output/render.hpp"

namespace runtime {

namespace {

// Output values as the block writer walks them: records in declared order; the sink hands on its
// text after each list item.
struct FamilyTree {
  using Node = Value;
  static constexpr base::YamlPolicy kPolicy = base::YamlPolicy::Family;

  static base::YamlShape shape(const Value& value) {
    switch (value.GetKind()) {
      case Value::Kind::List:
        return value.Items().empty() ? base::YamlShape::Scalar : base::YamlShape::Seq;
      case Value::Kind::Record:
        return value.AsRecord().fields.empty() ? base::YamlShape::Scalar : base::YamlShape::Map;
      default: return base::YamlShape::Scalar;
    }
  }

  static void scalar(std::string& out, const Value& value, int) {
    switch (value.GetKind()) {
      case Value::Kind::Null: out += "null"; return;
      case Value::Kind::Text: base::AppendYamlString(out, value.Text(), kPolicy); return;
      case Value::Kind::Int: AppendInt(out, value.Int()); return;
      case Value::Kind::Bool: out += value.Bool() ? "true" : "false"; return;
      case Value::Kind::Float: appendFloat(out, value.Float()); return;
      case Value::Kind::List: out += "[]"; return;
      case Value::Kind::Record: out += "{}"; return;
    }
  }

  static std::string_view text(const Value&) { return {}; }

  template <typename F>
  static void entries(const Value& value, F f) {
    for (const Entry& field : value.AsRecord().fields) f(field.key, field.value);
  }

  template <typename F>
  static void items(const Value& value, F f) {
    for (const Value& item : value.Items()) f(item);
  }

  void step() { sink.Step(); }

  static void appendFloat(std::string& out, double number) {
    if (std::isnan(number)) {
      out += ".nan";
    } else if (std::isinf(number)) {
      out += number > 0 ? ".inf" : "-.inf";
    } else {
      const std::size_t start = out.size();
      AppendFloat(out, number);
      // A number without point or exponent would read back as an integer.
      if (out.find_first_of(".e", start) == std::string::npos) out += ".0";
    }
  }

  OutputSink& sink;
};

}  // namespace

void RenderYAML(OutputSink& sink, const Value& value) {
  FamilyTree tree{sink};
  base::YamlBlockWriter(sink.Text(), tree).Document(value);
}

void RenderRowsYAML(OutputSink& sink, const RowObjects& objects) {
  std::string& out = sink.Text();
  if (objects.rows.empty()) {
    out += "[]\n";
    return;
  }
  FamilyTree tree{sink};
  base::YamlBlockWriter writer(out, tree);
  std::vector<KeyValue> entries;
  for (std::size_t r = 0; r < objects.rows.size(); ++r) {
    objects.Entries(r, entries);
    out += "- ";
    if (entries.empty()) out += "{}\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (i > 0) out += "  ";
      writer.Entry(entries[i].key, *entries[i].value, 2);
    }
    sink.Step();
  }
}

}  // namespace runtime
