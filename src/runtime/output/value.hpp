// The values the output writers print: text, integers, booleans, null, lists and records, with
// their text form. A record type declares its fields' keys once (kRecordFields) and that
// declaration serves JSON, YAML and the text form alike.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

namespace runtime {

class Value;
struct Entry;

// A list of values, in order.
using List = std::vector<Value>;

// A record: fields in declared order, each under its key in JSON, YAML and nowhere in the text
// form (which shows the field values only, "{v1 v2}").
struct Record {
  std::vector<Entry> fields;
  bool operator==(const Record& other) const;
};

// One field of a record type: its key and the member it reads. Declare a record type as
//   struct Ns { std::string name; int port = 0;
//     static constexpr auto kRecordFields = std::tuple{runtime::Field{"name", &Ns::name},
//                                                      runtime::Field{"port", &Ns::port}}; };
template <typename T, typename M>
struct Field {
  const char* key;
  M T::*member;
};
template <typename T, typename M>
Field(const char*, M T::*) -> Field<T, M>;

// A type that declares its fields through a static `kRecordFields` tuple of Field.
template <typename T>
concept RecordType =
    requires { std::tuple_size<std::remove_cvref_t<decltype(T::kRecordFields)>>::value; };

class Value {
 public:
  enum class Kind { Null, Text, Int, Bool, Float, List, Record };

  // The constructors are defined after Entry: building the variant needs the destructor of
  // every alternative, and a Record's entries are incomplete until then.
  // Null.
  Value() noexcept;
  Value(std::nullptr_t) noexcept;
  // Text.
  Value(std::string text);
  Value(std::string_view text);
  Value(const char* text);
  // A signed integer (any integral type other than bool; stored as 64 bits).
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  Value(T number);
  // A boolean.
  template <std::same_as<bool> T>
  Value(T flag);
  // A fractional number (no caller of the writers passes one; kept so every JSON number fits).
  Value(double number);
  Value(List items);
  Value(Record record);
  // A value of a record type: a Record of its declared fields.
  template <RecordType T>
  Value(const T& record);

  Kind GetKind() const { return static_cast<Kind>(v_.index()); }
  // Accessors; each is only valid for its own kind.
  const std::string& Text() const { return std::get<std::string>(v_); }
  std::int64_t Int() const { return std::get<std::int64_t>(v_); }
  bool Bool() const { return std::get<bool>(v_); }
  double Float() const { return std::get<double>(v_); }
  const List& Items() const { return std::get<List>(v_); }
  const Record& AsRecord() const { return std::get<Record>(v_); }

  bool operator==(const Value&) const;

 private:
  std::variant<std::monostate, std::string, std::int64_t, bool, double, List, Record> v_;
};

// A key and its value, in a Record.
struct Entry {
  std::string key;
  Value value;
  bool operator==(const Entry&) const = default;
};

inline Value::Value() noexcept = default;
inline Value::Value(std::nullptr_t) noexcept {}
inline Value::Value(std::string text) : v_(std::move(text)) {}
inline Value::Value(std::string_view text) : v_(std::string(text)) {}
inline Value::Value(const char* text) : v_(std::string(text ? text : "")) {}
template <std::integral T>
  requires(!std::same_as<T, bool>)
Value::Value(T number) : v_(static_cast<std::int64_t>(number)) {}
template <std::same_as<bool> T>
Value::Value(T flag) : v_(flag) {}
inline Value::Value(double number) : v_(number) {}
inline Value::Value(List items) : v_(std::move(items)) {}
inline Value::Value(Record record) : v_(std::move(record)) {}

// The text form of `value`: text unchanged, integers in decimal, "true"/"false", "<nil>",
// "[a b]" for a list, "{v1 v2}" for a record.
std::string TextForm(const Value& value);
// Appends the text form of `value` to `out`.
void AppendTextForm(std::string& out, const Value& value);

// Conversions used for record fields: anything a Value can be made from, plus std::vector
// (a List) and std::optional (null when empty).
inline Value ToValue(Value value) { return value; }
template <typename T>
Value ToValue(const std::vector<T>& items);
template <typename T>
Value ToValue(const std::optional<T>& maybe);
template <typename T>
  requires std::constructible_from<Value, const T&>
Value ToValue(const T& value) {
  return Value(value);
}

template <typename T>
Value ToValue(const std::vector<T>& items) {
  List list;
  list.reserve(items.size());
  for (const auto& item : items) list.push_back(ToValue(item));
  return list;
}

template <typename T>
Value ToValue(const std::optional<T>& maybe) {
  return maybe ? ToValue(*maybe) : Value();
}

template <RecordType T>
Value::Value(const T& record) {
  Record out;
  std::apply(
      [&](const auto&... field) {
        out.fields.reserve(sizeof...(field));
        (out.fields.push_back(Entry{field.key, ToValue(record.*(field.member))}), ...);
      },
      T::kRecordFields);
  v_ = std::move(out);
}

}  // namespace runtime
